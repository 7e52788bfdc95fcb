#include "bench/bench_screen.h"

#include "bench/bench_fit.h"
#include "bench/bench_grid.h"
#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "archive/picture_import.h"
#include "pictures/picture_decoders.h"
#include "pictures/jpeg_decoder.h"
#include "pictures/picture_loading.h"
#include "pictures/picture_region.h"
#include "pictures/zoom_rules.h"
#include "store/archive_store.h"
#include "tests/testing/fixture.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <jpeglib.h>
#include <utility>
#include <vector>

namespace {

// The viewer's box on a 1920 x 1080 screen, in which the on-screen measurements show pictures.
const QSizeF screen_box(88 * 15.0, 59 * 15.0);

// libjpeg-turbo alone decoding a part of a JPEG at the DCT scale eighths/8: the rows above it
// skipped, only its columns decoded (from the block boundary before them), nothing else done.
QImage turbo_region(const QString& path, QRect area, int eighths)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.scale_num = static_cast<unsigned>(eighths);
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    JDIMENSION x = static_cast<JDIMENSION>(area.x() * eighths / 8);
    JDIMENSION width = static_cast<JDIMENSION>(area.width() * eighths / 8);
    jpeg_crop_scanline(&info, &x, &width);
    jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(area.y() * eighths / 8));
    QImage rows(static_cast<int>(width), area.height() * eighths / 8, QImage::Format_RGB32);
    for (int row = 0; row < rows.height(); ++row) {
        JSAMPROW line = rows.scanLine(row);
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return rows;
}
}  // namespace

// The part of a 6000 x 4000 photo that the viewer on a 1920 x 1080 screen decodes when 1 is
// pressed at the fit (100 % about the middle of its box), timed side by side: libjpeg-turbo
// alone, and Kestrova's region decode off screen. Then the same part cut from the photo held
// at full size, as the viewer holds it (planes), and as three bytes a pixel, side by side.
int region_command(const QStringList& arguments)
{
    const QString path = arguments.value(2);
    const QSize picture = stored_picture_size(path);
    const QSizeF box = screen_box;
    const QSize fitted = fit_size(picture.width(), picture.height(), box.width(), box.height());
    const zoom_view fit = centred_view(fit_scale(QSizeF(picture), QSizeF(fitted)), QSizeF(picture), box);
    const zoom_view zoomed = zoom_about(fit, 1.0, QPointF(box.width() / 2, box.height() / 2), QSizeF(picture), box);
    const QRect area = region_to_decode(zoomed, picture, box);
    const QSize pixels = region_pixels(area, zoomed.scale);
    const int eighths = jpeg_scale_eighths(area.size(), pixels);
    const std::vector<double> medians = side_by_side(
        15, {[&] { (void)turbo_region(path, area, eighths); }, [&] { (void)load_region(path, area, pixels); }});
    std::printf("region %d %d %d %d\nturbo_region_ms %.1f\nkestrova_region_ms %.1f\n", area.x(), area.y(), area.width(),
                area.height(), medians[0], medians[1]);
    const auto always = [] { return true; };
    const full_size_picture held = decode_full_size(path, always);
    const full_size_picture packed(decode_jpeg(path, picture, always, {}, jpeg_pixels::rgb888).image);
    const std::vector<double> cuts = side_by_side(15, {[&] { (void)held.cut(area); }, [&] { (void)packed.cut(area); }});
    std::printf("cut_held_ms %.1f\ncut_packed_ms %.1f\nheld_planar %d\n", cuts[0], cuts[1], held.planar() ? 1 : 0);
    return 0;
}

// Each picture decoded and fitted into the viewer's box on a 1920 x 1080 screen, side by side:
// libjpeg-turbo's own call at the same M/8 scale followed by the same smooth scale, and
// Kestrova's fit off screen. The reference for a picture that was not decoded ahead.
int turbo_fit_command(const QStringList& arguments)
{
    const QStringList paths = arguments.mid(2);
    std::vector<double> turbo, ours;
    for (int round = 0; round < 3; ++round) {
        for (const QString& path : paths) {
            const QSize stored = stored_picture_size(path);
            const QSize fitted = fit_size(stored.width(), stored.height(), screen_box.width(), screen_box.height());
            turbo.push_back(elapsed_ms([&] { (void)turbo_fit(path, fitted); }));
            ours.push_back(elapsed_ms([&] { (void)load_fitted(path, screen_box); }));
        }
    }
    std::printf("turbo_fit_ms %.1f\nkestrova_fit_ms %.1f\n", median(turbo), median(ours));
    return 0;
}

// The archive the on-screen measurements use, newest first as the chooser lists it:
//   "Eight photos"  eight 24-megapixel photos, each with a mark of its own colour in the middle;
//   "Next row"      one such photo, the row an arrow key reaches from the first;
//   200 fillers     which keep the far records far from the first rows;
//   "far 1".."far 6" one such photo each, found by a search.
// Prints three lines: the eight colours in order; the next row's colour; each far record's
// title and colour ("far 1=RRGGBB,far 2=..."). The pictures are kept between runs.
int screen_archive_command(const QStringList& arguments)
{
    const QString folder = arguments.value(2);
    QDir().mkpath(folder + QStringLiteral("/images"));
    QDir().mkpath(folder + QStringLiteral("/data"));
    copy_program_pictures(folder + QStringLiteral("/image"));
    // Hues 45 degrees apart for the eight, and half-way between them for the others, so that
    // no two marks are near in colour.
    const auto photo = [&](const QString& name, unsigned seed, int hue, bool squares) {
        const QString path = QStringLiteral("./images/") + name;
        const QColor mark = QColor::fromHsv(hue, 255, 230);
        if (!QFileInfo::exists(folder + u'/' + path))
            write_photo_like(folder + u'/' + path, {6000, 4000}, seed, mark, squares);
        return std::pair{path, mark.name().mid(1)};
    };
    QStringList paths, colours;
    for (int i = 0; i < 8; ++i) {
        const auto [path, colour] = photo(QStringLiteral("photo%1.jpg").arg(i + 1), 500 + i, i * 45, i == 0);
        paths << path;
        colours << colour;
    }
    const auto next = photo(QStringLiteral("next.jpg"), 520, 22, false);
    std::vector<std::pair<QString, QString>> far_photos;
    for (int i = 1; i <= 6; ++i)
        far_photos.push_back(photo(QStringLiteral("far%1.jpg").arg(i), 530 + i, 22 + i * 45, false));

    QFile::remove(folder + QStringLiteral("/data/kestrova.db"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    store::connect();
    QStringList far;
    for (int i = 1; i <= 6; ++i) {
        const QString title = QStringLiteral("far %1").arg(i);
        store::insert(QStringLiteral("01.12.2026"), title, QString(), stored_picture_text({far_photos[i - 1].first}));
        far << title + u'=' + far_photos[i - 1].second;
    }
    for (int i = 0; i < 200; ++i)
        store::insert(QStringLiteral("10.12.2026"), QStringLiteral("Filler %1").arg(i), QString(),
                      stored_picture_text({paths[i % 8]}));
    store::insert(QStringLiteral("17.12.2026"), QStringLiteral("Next row"), QString(), stored_picture_text({next.first}));
    store::insert(QStringLiteral("17.12.2026"), QStringLiteral("Eight photos"), QString(), stored_picture_text(paths));
    QDir::setCurrent(previous);
    std::printf("%s\n%s\n%s\n", qPrintable(colours.join(u',')), qPrintable(next.second), qPrintable(far.join(u',')));
    return 0;
}

// The archives the overlays are measured in, each of one record and the program's pictures in
// folder: "grid" a record of the 200 grid photos, which it prints the marks of in order;
// "eight" the eight photos of the screen archive (screen-archive writes them first) under the
// images folder shared with it.
int screen_overlays_archive_command(const QStringList& arguments)
{
    const QString shared = arguments.value(2);
    const QString folder = arguments.value(3);
    const QString which = arguments.value(4);
    QDir().mkpath(folder + QStringLiteral("/data"));
    copy_program_pictures(folder + QStringLiteral("/image"));
    QStringList paths, colours;
    const bool imported = which == QStringLiteral("grid-imported");
    if (which == QStringLiteral("grid") || imported) {
        const QStringList photos = imported ? imported_grid_photos(shared + QStringLiteral("/images"), 200)
                                            : grid_photos(shared + QStringLiteral("/images"), 200);
        for (int i = 0; i < photos.size(); ++i) {
            paths << QStringLiteral("./images/") + QFileInfo(photos[i]).fileName();
            colours << grid_mark(i).name().mid(1);
        }
    } else {
        for (int i = 1; i <= 8; ++i)
            paths << QStringLiteral("./images/photo%1.jpg").arg(i);
    }
    QFile::remove(folder + QStringLiteral("/data/kestrova.db"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    store::connect();
    store::insert(QStringLiteral("17.12.2026"), which.startsWith(QStringLiteral("grid")) ? QStringLiteral("Two hundred photos") : QStringLiteral("Eight photos"), QString(), stored_picture_text(paths));
    QDir::setCurrent(previous);
    if (!colours.isEmpty())
        std::printf("%s\n", qPrintable(colours.join(u',')));
    return 0;
}

