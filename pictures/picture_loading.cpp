#include "pictures/picture_loading.h"

#include "pictures/jpeg_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <dlfcn.h>

QSize fit_size(double W, double H, double BW, double BH)
{
    const double r = W / H;
    double h = BH;
    double w = r * BH;
    if (w > BW) {
        h = BW / r;
        w = BW;
    }
    return {static_cast<int>(w), static_cast<int>(h)};
}

namespace {

// Pictures are decoded on the worker and on the window thread; each reads its own messages.
thread_local QString last_reader_message;
bool readers_quieted = false;
QtMessageHandler next_handler = nullptr;

void keep_reader_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool from_reader = (context.category && std::strncmp(context.category, "qt.gui.imageio", 14) == 0) ||
                             message.startsWith(QLatin1String("libpng "));
    if (from_reader && type != QtFatalMsg) {
        last_reader_message = message;
        return;
    }
    if (next_handler) {
        next_handler(type, context, message);
    } else {
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + u'\n'), stderr);
    }
}

QString too_large_reason()
{
    return QStringLiteral("it is too large to decode (over %1 MB)").arg(QImageReader::allocationLimit());
}

// The readers' messages that a person can act on, in their words; the others as they come.
QString plain_reason(const QString& message)
{
    if (message.contains(QLatin1String("allocation limit"), Qt::CaseInsensitive))
        return too_large_reason();
    const struct {
        const char* says;
        const char* means;
    } known[] = {
        {"Not a JPEG file", "not a JPEG picture"},
        {"contains no image", "not a JPEG picture: the data holds no image"},
        {"premature end", "the file ends early"},
        {"Not enough image data", "the file ends early"},
        {"Unsupported JPEG process", "a kind of JPEG that cannot be read"},
        {"CRC error", "the data is damaged"},
        {"Read Error", "the file ends early"},
    };
    for (const auto& k : known)
        if (message.contains(QLatin1String(k.says), Qt::CaseInsensitive))
            return QString::fromLatin1(k.means);
    return message.section(u':', -1).trimmed();
}

shown_picture refused(const QString& why)
{
    return {QImage(), why};
}

QSize device_pixels(QSize logical, qreal ratio)
{
    return {static_cast<int>(std::lround(logical.width() * ratio)),
            static_cast<int>(std::lround(logical.height() * ratio))};
}

QString too_thin(QSize stored)
{
    return QStringLiteral("a %1 x %2 picture is too thin to show in this box")
        .arg(stored.width())
        .arg(stored.height());
}

// Opens a reader on a regular file and reads the stored size from the header. The reader
// still sees the file's name, so its extension helps to tell the format.
QString open_reader(QImageReader& reader, stoppable_file& file, QSize& stored)
{
    forget_reader_message();
    if (file.fileName().isEmpty())
        return QStringLiteral("the picture path is empty");
    const QFileInfo info(file.fileName());
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read");
    reader.setDevice(&file);
    reader.setAutoTransform(false);
    stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return QStringLiteral("it is not a picture that can be read (%1)").arg(reading_problem(reader));
    return {};
}

// A JPEG goes to the JPEG decoder, which tells one by its first bytes, decodes at the DCT scale
// the box needs and can stop between bands; what it does not take, and every other format,
// goes to the image readers.
std::optional<shown_picture> read_at(QImageReader& reader, const QString& path, QSize stored, QSize pixels, qreal ratio,
                                     const still_wanted& wanted)
{
    QImage image;
    {
        jpeg_decode jpeg = decode_jpeg(path, pixels, wanted);
        if (jpeg.outcome == jpeg_outcome::stopped)
            return std::nullopt;
        if (jpeg.outcome == jpeg_outcome::too_large)
            return refused(too_large_problem());
        image = std::move(jpeg.image);
    }
    if (image.isNull()) {
        // Below a factor of 2 Qt's JPEG decoder decodes at full size and its own scaler is
        // slower than QImage's, so only ask a reader for real reductions. A reader that scales
        // a palette picture itself scales it in its few colours, so those are read whole and
        // scaled here.
        const bool reduces = stored.width() / std::max(1, pixels.width()) >= 2 &&
                             stored.height() / std::max(1, pixels.height()) >= 2;
        const QImage::Format stored_format = reader.imageFormat();
        const bool few_colours = stored_format == QImage::Format_Mono || stored_format == QImage::Format_MonoLSB ||
                                 stored_format == QImage::Format_Indexed8;
        if (reduces && !few_colours && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(pixels);
        image = reader.read();
        if (!wanted())
            return std::nullopt;
        if (image.isNull())
            return refused(QStringLiteral("it cannot be decoded (%1)").arg(reading_problem(reader)));
    }
    // A decoder may round its scaled size; the box wants the exact one.
    if (image.size() != pixels) {
        if (!wanted())
            return std::nullopt;
        image = smoothly_scaled(image, pixels);
    }
    image.setDevicePixelRatio(ratio);
    return shown_picture{image, {}};
}

bool always_wanted()
{
    return true;
}

}  // namespace

// A smooth scale keeps the stored format: a two-colour or palette picture would come out in
// its few colours, drawn as noise. Scale in 32 bits.
QImage smoothly_scaled(const QImage& picture, QSize size)
{
    const QImage::Format wide = picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage source = picture.format() == wide ? picture : picture.convertToFormat(wide);
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Qt's PNG reader leaves libpng's errors to libpng's default handler, which prints them on
// the error output itself ("libpng error: Read Error") before it jumps back into Qt. This
// program's own definition of png_set_error_fn comes first for every library it loads: it
// hands libpng the real one with a handler of ours where none is given, which passes the
// message through Qt's message handler, as Qt does with libpng's warnings, and jumps back the
// same way.
extern "C" {

[[noreturn]] static void png_error_as_message(png_structp png, png_const_charp message)
{
    qWarning("libpng error: %s", message ? message : "unknown");
    png_longjmp(png, 1);
}

void png_set_error_fn(png_structrp png, png_voidp error_pointer, png_error_ptr error_fn, png_error_ptr warning_fn)
{
    using setter = void (*)(png_structrp, png_voidp, png_error_ptr, png_error_ptr);
    static const auto real = reinterpret_cast<setter>(dlvsym(RTLD_NEXT, "png_set_error_fn", "PNG16_0"));
    if (real)
        real(png, error_pointer, error_fn ? error_fn : png_error_as_message, warning_fn);
}

}  // extern "C"

stoppable_file::stoppable_file(const QString& path, const still_wanted& wanted) : QFile(path), wanted_(wanted) {}

qint64 stoppable_file::readData(char* data, qint64 size)
{
    if (!wanted_())
        return -1;
    return QFile::readData(data, size);
}

QString too_large_problem()
{
    return QStringLiteral("it cannot be decoded (%1)").arg(too_large_reason());
}

void quiet_picture_readers()
{
    if (readers_quieted)
        return;
    readers_quieted = true;
    next_handler = qInstallMessageHandler(keep_reader_messages);
}

void forget_reader_message()
{
    last_reader_message.clear();
}

QString reading_problem(const QImageReader& reader)
{
    QString problem;
    if (!last_reader_message.isEmpty()) {
        problem = plain_reason(last_reader_message);
    } else {
        switch (reader.error()) {
        case QImageReader::FileNotFoundError: problem = QStringLiteral("the file does not exist"); break;
        case QImageReader::DeviceError: problem = QStringLiteral("the file cannot be read"); break;
        case QImageReader::UnsupportedFormatError: problem = QStringLiteral("unknown format"); break;
        case QImageReader::InvalidDataError: problem = QStringLiteral("the data is damaged"); break;
        case QImageReader::UnknownError: problem = QStringLiteral("the data holds no picture that can be decoded"); break;
        }
    }
    last_reader_message.clear();
    return problem;
}

std::optional<shown_picture> load_fitted_unless_stopped(const QString& path, QSizeF box, qreal device_pixel_ratio,
                                                        const still_wanted& wanted)
{
    stoppable_file file(path, wanted);
    QImageReader reader;
    QSize stored;
    if (QString why = open_reader(reader, file, stored); !why.isEmpty()) {
        if (!wanted())
            return std::nullopt;
        return refused(why);
    }
    const QSize fitted = fit_size(stored.width(), stored.height(), box.width(), box.height());
    if (fitted.isEmpty())
        return refused(too_thin(stored));
    return read_at(reader, path, stored, device_pixels(fitted, device_pixel_ratio), device_pixel_ratio, wanted);
}

shown_picture load_fitted(const QString& path, QSizeF box, qreal device_pixel_ratio)
{
    return *load_fitted_unless_stopped(path, box, device_pixel_ratio, always_wanted);
}

shown_picture load_stretched(const QString& path, QSize size, qreal device_pixel_ratio)
{
    QImageReader reader;
    const still_wanted wanted = always_wanted;
    stoppable_file file(path, wanted);
    QSize stored;
    if (QString why = open_reader(reader, file, stored); !why.isEmpty())
        return refused(why);
    return *read_at(reader, path, stored, device_pixels(size, device_pixel_ratio), device_pixel_ratio, wanted);
}

shown_picture fit_decoded(const QImage& picture, QSizeF box, qreal device_pixel_ratio)
{
    if (picture.isNull())
        return refused(QStringLiteral("there is no picture"));
    const QSize fitted = fit_size(picture.width(), picture.height(), box.width(), box.height());
    if (fitted.isEmpty())
        return refused(too_thin(picture.size()));
    QImage image = smoothly_scaled(picture, device_pixels(fitted, device_pixel_ratio));
    image.setDevicePixelRatio(device_pixel_ratio);
    return {image, {}};
}

void configure_picture_reading()
{
    QImageReader::setAllocationLimit(picture_allocation_limit_mb);
    quiet_picture_readers();
}
