/*
 * Lays out a record's text and pictures as pages on any paged device, and wraps that in a PDF file
 * written through a temporary one. The text pages come first; then the picture sizes are read, the
 * pages planned from their shapes, and each picture decoded only when its slot is reached. The
 * device's resolution, page size and margins must be set before painting, because every measure is
 * taken from them. A stop request ends the work with a cancelled outcome, which the file writer
 * turns into a discarded file.
 */
#include "archive/photo_book.h"

#include "archive/album_pages.h"
#include "pictures/picture_loading.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <stdexcept>

namespace {

// The page's printable rectangle in the device's pixels.
QRect page_area(QPagedPaintDevice& device)
{
    // Callers use only its width and height: the painter's origin already lies at the printable
    // area's corner, so adding this rectangle's offset would count the margins twice.
    return device.pageLayout().paintRectPixels(device.logicalDpiX());
}

QFont book_font(QPagedPaintDevice& device, double points)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(points);
    Q_UNUSED(device);
    return font;
}

// The title page: the title, the date and the description, over as many pages as it takes.
void paint_text_pages(QPainter& painter, QPagedPaintDevice& device, const archive_record& record)
{
    const QRect area = page_area(device);
    QTextDocument text;
    text.setDocumentMargin(0);
    text.setDefaultFont(book_font(device, 12));
    // Title and date are escaped so that a "<" in them stays text, and one arg call fills all
    // three places, so a "%3" in a title is not replaced.
    text.setHtml(QStringLiteral("<h1 style=\"font-size:24pt\">%1</h1><p style=\"color:#555\">%2</p>%3")
                     .arg(html_escaped(record.title), html_escaped(record.date), html_paragraphs(record.content)));
    // Must come before the layout is measured: the page size is in device pixels, and without the
    // device the fonts would be measured at another resolution and the lines would break wrongly.
    text.documentLayout()->setPaintDevice(&device);
    text.setPageSize(area.size());
    // Line by line, each on the page the layout put it: a document drawn through a clip would
    // put a paragraph that runs over a page's end whole on both pages, hidden but there for
    // a search or a copy of the text.
    int page = 0;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF at = text.documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // With an area 3000 high, a block at 2900 and a line at 200 inside it, 3100 / 3000
            // puts the line on page 1. It is drawn from 2900 - 3000 = -100, and its own 200 brings
            // it to 100 below the top.
            const int on = static_cast<int>((at.y() + line.y()) / area.height());
            for (; page < on; ++page)
                device.newPage();
            line.draw(&painter, at - QPointF(0, page * area.height()));
        }
    }
}

struct book_picture {
    QString path;
    QSize stored;
};

// The picture fitted into the box at the device's resolution, never enlarged past its own
// pixels: those are the pixels the book holds.
std::optional<shown_picture> fitted_for_page(const book_picture& picture, QSize box, const std::atomic<bool>& stop)
{
    const QSize fitted = fit_size(picture.stored.width(), picture.stored.height(), box.width(), box.height());
    // If the fit of an 800 x 600 picture came out 2100 wide, the picture's own 800 x 600 would be
    // asked for instead.
    const QSize pixels = fitted.width() > picture.stored.width() ? picture.stored : fitted;
    // The callback answers whether to go on, hence the negation. An empty result means stopped; a
    // picture that fails to load comes back as a value whose ok() is false.
    return load_fitted_unless_stopped(picture.path, QSizeF(pixels), 1.0, [&stop] { return !stop.load(); });
}

}  // namespace

QPageSize::PageSizeId book_page_size()
{
    // Only the US system counts; a British locale, which Qt reports as ImperialUKSystem, gets A4.
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
}

std::vector<std::vector<int>> book_page_plan(const std::vector<bool>& landscape)
{
    std::vector<std::vector<int>> pages;
    for (int i = 0; i < static_cast<int>(landscape.size()); ++i) {
        // Only neighbours are paired, so the record's order is kept: wide, wide, wide, tall, wide
        // gives {0, 1}, {2}, {3}, {4}.
        const bool pair = landscape[static_cast<std::size_t>(i)] && i + 1 < static_cast<int>(landscape.size())
                          && landscape[static_cast<std::size_t>(i + 1)];
        if (pair) {
            pages.push_back({i, i + 1});
            ++i;
        } else {
            pages.push_back({i});
        }
    }
    return pages;
}

export_outcome paint_book(QPagedPaintDevice& device, const archive_record& record, const export_progress& progress,
                          const std::atomic<bool>& stop)
{
    export_outcome outcome;
    QPainter painter(&device);
    if (!painter.isActive())
        throw std::runtime_error("the pages cannot be painted");
    paint_text_pages(painter, device, record);

    const picture_list paths = read_picture_list(record.picture);
    std::vector<book_picture> readable;
    for (const QString& path : paths) {
        QImageReader reader(path);
        reader.setAutoTransform(false);
        // Asks for the size without decoding the picture, so the whole plan can be made before the
        // slow work starts.
        const QSize size = reader.size();
        if (!QFileInfo(path).isFile() || !size.isValid() || size.isEmpty())
            outcome.left_out << QStringLiteral("%1: %2").arg(path, QFileInfo::exists(path)
                                                                      ? QStringLiteral("it is not a picture that can be read")
                                                                      : QStringLiteral("the file does not exist"));
        else
            readable.push_back({path, size});
    }
    std::vector<bool> landscape;
    for (const book_picture& picture : readable)
        landscape.push_back(picture.stored.width() > picture.stored.height());

    const QRect area = page_area(device);
    painter.setFont(book_font(device, 10));
    // Two text lines are kept free under each picture. The font has to be set first, as the
    // metrics are those of the painter's current font.
    const int caption = painter.fontMetrics().height() * 2;
    const int count = static_cast<int>(readable.size());
    int done = 0;
    for (const std::vector<int>& page : book_page_plan(landscape)) {
        // Started before each picture page rather than after it, so the book does not end on an
        // empty page.
        device.newPage();
        const int on_page = static_cast<int>(page.size());
        const int slot_height = area.height() / on_page;
        for (int s = 0; s < on_page; ++s) {
            if (stop.load()) {
                outcome.cancelled = true;
                painter.end();
                return outcome;
            }
            const book_picture& picture = readable[static_cast<std::size_t>(page[static_cast<std::size_t>(s)])];
            // With an area 3000 high, two pictures and a caption of 100, the slots run from 0 to
            // 1400 and from 1500 to 2900.
            const QRect slot(0, s * slot_height, area.width(), slot_height - caption);
            const std::optional<shown_picture> fitted = fitted_for_page(picture, slot.size(), stop);
            if (!fitted) {
                outcome.cancelled = true;
                painter.end();
                return outcome;
            }
            // Counts among the readable pictures, not all those in the record. One that fails only
            // now leaves its slot blank and its number unused: "1 of 3" is then followed by "3 of
            // 3".
            const int position = page[static_cast<std::size_t>(s)] + 1;
            if (!fitted->ok()) {
                outcome.left_out << QStringLiteral("%1: %2").arg(picture.path, fitted->problem);
            } else {
                QImage image = fitted->image;
                image.setDevicePixelRatio(1.0);
                const QSize shown = fit_size(image.width(), image.height(), slot.width(), slot.height());
                const QSize drawn = shown.width() > image.width() ? image.size() : shown;
                const QRect target(QPoint(slot.center().x() - drawn.width() / 2, slot.top() + (slot.height() - drawn.height()) / 2),
                                   drawn);
                painter.drawImage(target, image);
                // Placed under the picture itself, not at the slot's end. With a caption of 100
                // the text starts about 25 below the picture and takes about 50, so it stays
                // within the space kept free.
                painter.drawText(QRect(slot.left(), target.bottom() + caption / 4, slot.width(), caption),
                                 Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("%1 of %2").arg(position).arg(count));
                ++outcome.pictures;
            }
            // Pictures that failed count too, so progress still reaches the full count.
            ++done;
            if (progress)
                progress(done, count);
        }
    }
    painter.end();
    return outcome;
}

export_outcome paint_picture_page(QPagedPaintDevice& device, const QString& path, const std::atomic<bool>& stop)
{
    export_outcome outcome;
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    // Checked before the painter begins, so an unreadable file throws before anything is started
    // on the device. With a single picture there is nothing to go on with, so problems throw here
    // instead of being listed as left out.
    if (!stored.isValid() || stored.isEmpty())
        throw std::runtime_error(QStringLiteral("%1 is not a picture that can be read").arg(path).toStdString());
    QPainter painter(&device);
    if (!painter.isActive())
        throw std::runtime_error("the page cannot be painted");
    const QRect area = page_area(device);
    const std::optional<shown_picture> fitted = fitted_for_page({path, stored}, area.size(), stop);
    if (!fitted) {
        outcome.cancelled = true;
        return outcome;
    }
    if (!fitted->ok())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, fitted->problem).toStdString());
    QImage image = fitted->image;
    image.setDevicePixelRatio(1.0);
    // Unlike in the book, the result is not capped at the image's own size: whatever fit_size
    // gives is drawn.
    const QSize shown = fit_size(image.width(), image.height(), area.width(), area.height());
    painter.drawImage(QRect(QPoint((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown), image);
    outcome.pictures = 1;
    return outcome;
}

export_outcome write_photo_book(const archive_record& record, const QString& path, const export_progress& progress,
                                const std::atomic<bool>& stop)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    export_outcome outcome;
    {
        // The inner block destroys the writer, which uses the file as its output, before the file
        // is committed or cancelled.
        QPdfWriter writer(&file);
        writer.setResolution(book_dots_per_inch);
        writer.setPageSize(QPageSize(book_page_size()));
        // At 300 dots an inch 15 mm is about 177 pixels, which leaves roughly 2126 x 3154 of an A4
        // page to paint on.
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        // The cut applies to the PDF's title property alone; the title page shows the whole title.
        writer.setTitle(record.title.left(1000));
        writer.setCreator(QStringLiteral("Kestrova"));
        outcome = paint_book(writer, record, progress, stop);
    }
    // A file already at the path stays as it was, here and when painting throws, since only commit
    // replaces it.
    if (outcome.cancelled) {
        file.cancelWriting();
        return outcome;
    }
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    // Holds the path of the PDF itself, not of the folder it lies in.
    outcome.folder = path;
    return outcome;
}
