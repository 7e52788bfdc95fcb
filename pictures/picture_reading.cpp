#include "pictures/picture_reading.h"

#include <QImageReader>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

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

void configure_picture_reading()
{
    QImageReader::setAllocationLimit(picture_allocation_limit_mb);
    quiet_picture_readers();
}
