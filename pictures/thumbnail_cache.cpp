#include "pictures/thumbnail_cache.h"

#include "pictures/exif_thumbnail.h"
#include "pictures/picture_decoders.h"
#include "pictures/picture_loading.h"
#include "store/archive_files.h"
#include "store/file_modes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QBuffer>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace {

const QString failure_folder = QStringLiteral("fail/kestrova-1.0");

// The part of a second of the picture's modification time, which the shared MTime key leaves
// out; other programs pass by a key they do not know.
const char* const nanoseconds_key = "X-Kestrova::MTime-nsec";

// What an entry says of the picture it was made from, as its text keys hold it.
struct entry_stamp {
    QString seconds;
    QString size;
    QString nanoseconds;
};

entry_stamp stamp_of(const file_identity& file)
{
    return {QString::number(file.modified_ns / 1000000000), QString::number(file.size),
            QString::number(file.modified_ns % 1000000000)};
}

// The bytes of a cache entry, read like any outside input: never through a link, never
// waiting (a FIFO there would hold a worker for ever), only a regular file of at most
// largest_entry_bytes. Empty for anything else.
QByteArray entry_bytes(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= largest_entry_bytes) {
        bytes.resize(static_cast<qsizetype>(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

// The entry at path when it is one for this picture as it stands: its URI, its modification
// time in seconds, and, where the entry has them, its size and the nanoseconds of its time,
// which tell apart a picture changed within the same second. A picture larger than
// largest_entry_side(pixels) either way is refused before it is decoded. The image readers
// hand text keys with a colon in them (Thumb::URI) over whole only with the decoded picture.
QImage matching_entry(const QString& path, const QByteArray& uri, const entry_stamp& stamp, int pixels)
{
    QByteArray bytes = entry_bytes(path);
    if (bytes.isEmpty())
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > largest_entry_side(pixels) ||
        size.height() > largest_entry_side(pixels))
        return {};
    QImage entry;
    if (!reader.read(&entry))
        return {};
    const auto text = [&entry](const char* key) { return entry.text(QString::fromLatin1(key)); };
    if (entry.isNull() || text("Thumb::URI").toUtf8() != uri || text("Thumb::MTime") != stamp.seconds)
        return {};
    if (!text("Thumb::Size").isEmpty() && text("Thumb::Size") != stamp.size)
        return {};
    if (!text(nanoseconds_key).isEmpty() && text(nanoseconds_key) != stamp.nanoseconds)
        return {};
    return entry;
}

void write_to_device(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char*>(data), static_cast<qint64>(length)) != static_cast<qint64>(length))
        png_error(png, "write failed");
}

void flush_device(png_structp) {}

void no_warning(png_structp, png_const_charp) {}

// The image writers join text keys and values with a colon, which the cache's own keys hold;
// libpng writes them as they are.
bool write_png(QIODevice& device, const QImage& picture, const QList<std::pair<QByteArray, QByteArray>>& texts)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, no_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &device, write_to_device, flush_device);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_text> chunks(static_cast<std::size_t>(texts.size()));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[static_cast<qsizetype>(i)].first.constData());
        chunks[i].text = const_cast<char*>(texts[static_cast<qsizetype>(i)].second.constData());
        chunks[i].text_length = static_cast<png_size_t>(texts[static_cast<qsizetype>(i)].second.size());
    }
    png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The root of the cache is the desktop's, followed as the user set it; the folders in it
// (normal, large, fail/kestrova-1.0) are opened without following a link, private when made.
bool write_entry(const QString& root, const QString& sub_folder, const QString& name, const QImage& image,
                 const QByteArray& uri, const entry_stamp& stamp)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!write_png(buffer, image,
                   {{"Thumb::URI", uri},
                    {"Thumb::MTime", stamp.seconds.toLatin1()},
                    {"Thumb::Size", stamp.size.toLatin1()},
                    {nanoseconds_key, stamp.nanoseconds.toLatin1()},
                    {"Software", "Kestrova"}}))
        return false;
    try {
        folder at = folder::made_at(root, private_folder_mode);
        for (const QString& part : sub_folder.split(u'/', Qt::SkipEmptyParts))
            at = at.own(part, private_folder_mode);
        // Written whole beside its place and renamed into it, so a reader never sees half a
        // thumbnail; not synced, as a lost one is made again.
        write_whole_file(at, name, bytes, private_file_mode, true, durability::unsynced);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The camera's own thumbnail, when it is at least as large as asked and of the picture's shape
// (many cameras pad a 3:2 picture into a 4:3 thumbnail with black bars).
QImage usable_exif_thumbnail(const QString& path, QSize stored, int pixels)
{
    const QByteArray bytes = exif_thumbnail(path);
    if (bytes.isEmpty())
        return {};
    const QImage image = QImage::fromData(bytes, "JPEG");
    if (image.isNull() || std::max(image.width(), image.height()) < pixels)
        return {};
    const double shape = static_cast<double>(image.width()) / image.height();
    const double picture_shape = static_cast<double>(stored.width()) / stored.height();
    if (std::abs(shape / picture_shape - 1) > 0.02)
        return {};
    return smoothly_scaled(image, fit_size(image.width(), image.height(), pixels, pixels));
}

// The picture decoded for the screen already, scaled down: a grid opened over the picture on
// show finds it and its neighbours decoded, and a decode of a large photo costs far more than
// the scaling. Only when the decode is of the file as it stands, covers the thumbnail and was
// not enlarged past the stored picture.
QImage thumbnail_from_decoded(const QString& path, const decoded_picture& decoded, QSize stored, int side)
{
    const QImage& image = decoded.image;
    const int longest = std::max(image.width(), image.height());
    if (image.isNull() || longest < side || longest > std::max(stored.width(), stored.height()) ||
        identify_file(path) != decoded.file)
        return {};
    QImage scaled = smoothly_scaled(image, fit_size(image.width(), image.height(), side, side));
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

QImage made_thumbnail(const QString& path, int pixels, const decoded_picture& decoded)
{
    const picture_format format = format_of_file(path);
    const stored_size read = decoder_for(format).read_size(path, format);
    if (!read.ok())
        return {};
    const QSize stored = read.size;
    // A picture no larger than the thumbnail is kept at its own size.
    const int side = std::min(pixels, std::max(stored.width(), stored.height()));
    if (QImage from_decoded = thumbnail_from_decoded(path, decoded, stored, side); !from_decoded.isNull())
        return from_decoded;
    if (format == picture_format::jpeg)
        if (QImage from_exif = usable_exif_thumbnail(path, stored, pixels); !from_exif.isNull())
            return from_exif;
    const shown_picture fitted = load_fitted(path, QSizeF(side, side));
    if (!fitted.ok())
        return {};
    QImage image = fitted.image;
    image.setDevicePixelRatio(1.0);
    return image;
}

}  // namespace

QByteArray file_uri(const QString& absolute_path)
{
    static const QByteArray keep = QByteArrayLiteral("-_.!~*'()/:@&=+$,");
    QByteArray uri = QByteArrayLiteral("file://");
    for (const char c : QFile::encodeName(absolute_path)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || keep.contains(c))
            uri += c;
        else
            uri += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
    }
    return uri;
}

QString thumbnail_file_name(const QByteArray& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
}

QString thumbnail_root()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
        return cache + QStringLiteral("/thumbnails");
    return QDir::homePath() + QStringLiteral("/.cache/thumbnails");
}

int thumbnail_pixels_for(int cell_device_pixels)
{
    return cell_device_pixels <= 128 ? 128 : 256;
}

QString thumbnail_folder(int pixels)
{
    return pixels <= 128 ? QStringLiteral("normal") : QStringLiteral("large");
}

thumbnail thumbnail_for(const QString& path, int pixels, const QString& root, const decoded_picture& decoded)
{
    const QFileInfo file(path);
    const QByteArray uri = file_uri(file.absoluteFilePath());
    const QString name = thumbnail_file_name(uri);
    const entry_stamp stamp = stamp_of(identify_file(path));
    const QString folder = root + u'/' + thumbnail_folder(pixels);

    if (QImage cached = matching_entry(folder + u'/' + name, uri, stamp, pixels); !cached.isNull()) {
        // Scaled here, off the window's thread, to the size asked for.
        if (std::max(cached.width(), cached.height()) > pixels)
            cached = smoothly_scaled(cached, fit_size(cached.width(), cached.height(), pixels, pixels));
        return {cached, thumbnail::origin::cache};
    }
    if (!matching_entry(root + u'/' + failure_folder + u'/' + name, uri, stamp, pixels).isNull())
        return {{}, thumbnail::origin::failed_before};

    const QImage image = file.isFile() ? made_thumbnail(path, pixels, decoded) : QImage();
    if (image.isNull()) {
        // A picture that is not there is not a failure to remember: it may come back.
        if (file.isFile()) {
            QImage mark(1, 1, QImage::Format_ARGB32);
            mark.fill(Qt::transparent);
            write_entry(root, failure_folder, name, mark, uri, stamp);
        }
        return {{}, thumbnail::origin::failed};
    }
    const bool written = write_entry(root, thumbnail_folder(pixels), name, image, uri, stamp);
    return {image, written ? thumbnail::origin::made : thumbnail::origin::made_in_memory};
}
