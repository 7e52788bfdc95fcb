#include "archive/picture_import.h"

#include "archive/file_modes.h"
#include "archive/import_refusal.h"
#include "archive/jpeg_import.h"
#include "archive/picture_holds.h"
#include "archive/removal_lock.h"
#include "archive/picture_metadata.h"
#include "store/archive_record.h"
#include "pictures/embedded_thumbnail.h"
#include "pictures/jpeg_encoder.h"
#include "pictures/picture_loading.h"
#include "pictures/upright_decode.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

// The system's own words for the last failed call ("No space left on device"); a QFile only
// knows of failures in its own calls.
QString system_reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool lies_directly_in(const QFileInfo& file, const QString& folder)
{
    const QString folder_path = QFileInfo(folder).canonicalFilePath();
    return !folder_path.isEmpty() && file.absoluteDir().canonicalPath() == folder_path;
}

QString stored_path(const QString& folder, const QString& name)
{
    return folder + u'/' + name;
}

QString name_without_separator(QString name)
{
    while (name.contains(QStringLiteral(", ")))
        name.replace(QStringLiteral(", "), QStringLiteral("_"));
    return name;
}

// The new encoding, written so that an encode stops as soon as the import is told to stop:
// the encoder then sees a failed write and gives up.
class watched_buffer final : public QBuffer {
public:
    watched_buffer(QByteArray* bytes, const std::atomic<bool>* stop) : QBuffer(bytes), stop_(stop) {}

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        if (stop_ && stop_->load())
            return -1;
        return QBuffer::writeData(data, size);
    }

private:
    const std::atomic<bool>* stop_;
};

void stop_if_asked(const std::atomic<bool>* stop)
{
    if (stop && stop->load())
        throw import_cancelled();
}

bool names_jpeg(const QByteArray& format)
{
    return format == "jpg" || format == "jpeg";
}

QByteArray encode(const QImage& picture, const QByteArray& format, const QString& name, const std::atomic<bool>* stop)
{
    // The same bytes as Qt's writer below, without its copy of every row and its writes 4 KB
    // at a time.
    if (names_jpeg(format) && jpeg_encoder_takes(picture)) {
        jpeg_encoding jpeg = encode_jpeg(picture, jpeg_quality, [stop] { return !(stop && stop->load()); });
        stop_if_asked(stop);
        if (jpeg.outcome != jpeg_encode_outcome::encoded)
            fail(QStringLiteral("cannot encode %1 as %2: %3").arg(name, QString::fromLatin1(format), jpeg.problem));
        return std::move(jpeg.bytes);
    }
    QByteArray bytes;
    watched_buffer buffer(&bytes, stop);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (names_jpeg(format))
        writer.setQuality(jpeg_quality);
    const bool written = writer.write(picture);
    stop_if_asked(stop);
    if (!written)
        fail(QStringLiteral("cannot encode %1 as %2: %3").arg(name, QString::fromLatin1(format), writer.errorString()));
    return bytes;
}

// The encoding with the metadata and the thumbnail written into it. A JPEG is rewritten by
// Exiv2 only before its image data, which it copies on as it stands: given the part up to the
// first scan's marker alone, it writes the same new part, and the image data are joined on
// after it, instead of going through Exiv2's buffers and copies whole.
QByteArray with_metadata(picture_metadata& metadata, const QByteArray& encoded, QSize size, const QByteArray& thumbnail)
{
    if (metadata.empty() && thumbnail.isEmpty())
        return encoded;
    const qsizetype data = jpeg_image_data_start(encoded);
    if (data < 0)
        return metadata.carried_into(encoded, size, thumbnail);
    const QByteArray before = encoded.first(data + 2);
    const QByteArray written = metadata.carried_into(before, size, thumbnail);
    if (!written.endsWith(before.last(2)))
        return metadata.carried_into(encoded, size, thumbnail);
    QByteArray whole;
    whole.reserve(written.size() - 2 + encoded.size() - data);
    whole.append(written.first(written.size() - 2)).append(QByteArrayView(encoded).sliced(data));
    return whole;
}

QImage comparable(const QImage& picture)
{
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// Whether the file holds the same picture as the new encoding: the same size and the same
// colours, whatever the stored format (an encoder may fill padding bits at random, so equal
// pictures need not be equal bytes).
bool holds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stored = file.readAll();
    if (stored == bytes)
        return true;
    QImage ours;
    if (!ours.loadFromData(bytes))
        return false;
    QImageReader reader(path);
    if (reader.size() != ours.size())
        return false;
    const QImage theirs = reader.read();
    return !theirs.isNull() && comparable(theirs) == comparable(ours);
}

// Writes every byte straight to the file, so that a failure leaves errno as the system set it
// (QFile's buffer reports a full disk as "Unknown error").
bool write_all(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

void sync_folder(const QString& folder, const QString& path)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        fail(QStringLiteral("cannot save %1: the folder %2 cannot be synced").arg(path, folder));
}

// Writes in the program's own folder, syncs, and links the file into place without replacing
// anything, so the new name only ever holds a whole picture; then syncs the folder so that
// the name survives a power cut. A file that an interrupted import leaves behind is swept
// away at the next start. Returns false when the name was taken meanwhile (by another import
// running beside this one), so the caller looks for another.
bool write_new_file(const QString& folder, const QString& path, const QByteArray& bytes)
{
    const QString own_folder = folder + u'/' + unfinished_imports_folder;
    if (!QDir().mkpath(own_folder))
        fail(QStringLiteral("cannot save %1: cannot create %2").arg(path, own_folder));
    QTemporaryFile file(own_folder + QStringLiteral("/XXXXXX"));
    // Locked while it is written, so that another copy of the program starting meanwhile
    // leaves it alone when it sweeps the folder.
    if (!file.open() || ::flock(file.handle(), LOCK_EX) != 0)
        fail(QStringLiteral("cannot save %1: %2").arg(path, file.errorString()));
    // A file system that allocates late reports a full disk only at the sync.
    if (!write_all(file.handle(), bytes) || ::fdatasync(file.handle()) != 0 ||
        ::fchmod(file.handle(), new_file_mode()) != 0)
        fail(QStringLiteral("cannot save %1: %2").arg(path, system_reason()));
    if (!file.rename(path)) {
        const QFileInfo taken(path);
        if (taken.exists() || taken.isSymLink())
            return false;
        fail(QStringLiteral("cannot save %1: %2").arg(path, file.errorString()));
    }
    file.setAutoRemove(false);
    sync_folder(folder, path);
    return true;
}

// The chosen file's bytes, or its first bytes alone where only they are needed.
QByteArray bytes_of_file(const QString& path, qint64 most = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return most < 0 ? file.readAll() : file.read(most);
}

prepared_picture prepare_checked(const QString& chosen, QSizeF box, qreal ratio, const std::atomic<bool>* stop,
                                 const QString& folder, const QByteArray& first)
{
    const QString base = chosen.section(u'/', -1);
    if (base.isEmpty())
        fail(QStringLiteral("%1 names no file").arg(chosen));
    const QFileInfo chosen_info(chosen);
    if (!chosen_info.isFile())
        fail(QStringLiteral("%1 is not a file").arg(chosen));

    forget_reader_message();
    if (lies_directly_in(chosen_info, folder) && !chosen_info.isSymLink() && !base.contains(QStringLiteral(", "))) {
        QImageReader reader(chosen);
        if (!reader.canRead() || !reader.size().isValid())
            fail(QStringLiteral("cannot read %1 as a picture: %2").arg(chosen, reading_problem(reader)));
        prepared_picture kept;
        kept.chosen = chosen;
        kept.kept_path = stored_path(folder, base);
        return kept;
    }

    const QString name = name_without_separator(base);
    const QFileInfo name_info(name);
    const QByteArray format = name_info.suffix().toLower().toLatin1();
    const first_bytes_kind kind = kind_by_first_bytes(first);

    // A JPEG stored as a JPEG keeps its own coefficients and every segment it carries.
    QString loss;
    if (kind == first_bytes_kind::jpeg && names_jpeg(format)) {
        const QByteArray source = bytes_of_file(chosen);
        stop_if_asked(stop);
        if (std::optional<prepared_picture> kept = prepare_kept_jpeg(chosen, source, box, ratio, stop, loss)) {
            kept->name = name;
            return std::move(*kept);
        }
    }

    prepared_picture prepared;
    prepared.chosen = chosen;
    prepared.name = name;
    prepared.loss = loss;
    // Decoded to be shown and to be sure it is a picture, but stored as it came: a new
    // encoding would lose detail or cannot be made.
    if (stored_as_own_bytes(kind)) {
        std::optional<upright_picture> decoded = decode_upright(chosen, [stop] { return !(stop && stop->load()); });
        if (!decoded)
            throw import_cancelled();
        if (!decoded->ok())
            fail(QStringLiteral("cannot read %1 as a picture: %2").arg(chosen, decoded->problem));
        if (!box.isEmpty())
            prepared.fitted = fit_decoded(decoded->image, box, ratio);
        decoded.reset();
        prepared.bytes = bytes_of_file(chosen);
        if (prepared.bytes.isEmpty())
            fail(QStringLiteral("cannot read %1: %2").arg(chosen, system_reason()));
        stop_if_asked(stop);
        return prepared;
    }
    picture_metadata metadata = picture_metadata::read_from(chosen);
    // Decoded into this worker's own buffers, which the next picture reuses. The stored copy
    // says its orientation is 1, so the pixels are turned upright first.
    std::optional<upright_picture> decoded = decode_upright(chosen, [stop] { return !(stop && stop->load()); });
    if (!decoded)
        throw import_cancelled();
    if (!decoded->ok())
        fail(QStringLiteral("cannot read %1 as a picture: %2").arg(chosen, decoded->problem));
    QImage picture = std::move(decoded->image);
    decoded.reset();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        fail(QStringLiteral("cannot save a picture in the format of %1").arg(name));
    // The source's own profile is written with the rest of its metadata, once; a format that
    // takes no metadata profile gets it from the encoder, which needs it on the picture (the
    // JPEG decoder reads the pixels only).
    if (metadata.has_colour_profile() && picture_metadata::holds_colour_profile(format))
        picture.setColorSpace(QColorSpace());
    else if (metadata.has_colour_profile() && !picture.colorSpace().isValid())
        picture.setColorSpace(QColorSpace::fromIccProfile(metadata.colour_profile()));
    if (!box.isEmpty())
        prepared.fitted = fit_decoded(picture, box, ratio);
    stop_if_asked(stop);
    const QSize size = picture.size();
    // Made from the copy fitted for the editor where that is smaller: a fraction of the pixels.
    const QImage& fitted = prepared.fitted.image;
    const bool from_fitted = !fitted.isNull() && fitted.width() < picture.width();
    const QByteArray thumbnail =
        names_jpeg(format) ? embedded_thumbnail(from_fitted ? fitted : picture) : QByteArray();
    QByteArray encoded = encode(picture, format, name, stop);
    picture = QImage();
    prepared.bytes = with_metadata(metadata, encoded, size, thumbnail);
    prepared.metadata_problem = metadata.problem();
    stop_if_asked(stop);
    return prepared;
}

}  // namespace

prepared_picture prepare_import(const QString& chosen, QSizeF box, qreal ratio, const std::atomic<bool>* stop,
                                const QString& folder)
{
    const QByteArray first = bytes_of_file(chosen, first_bytes_needed);
    try {
        return prepare_checked(chosen, box, ratio, stop, folder, first);
    } catch (const import_cancelled&) {
        throw;
    } catch (const import_refused&) {
        throw;
    } catch (const std::runtime_error& error) {
        const QString line = QString::fromUtf8(error.what());
        throw import_refused(refusal_reason(line, first), line);
    }
}

bool write_new_picture_file(const QString& folder, const QString& path, const QByteArray& bytes)
{
    return write_new_file(folder, path, bytes);
}

QString place_import(const prepared_picture& prepared, const QString& folder,
                     const std::function<void(const QString& path)>& claim)
{
    if (!prepared.kept_path.isEmpty()) {
        if (claim) {
            const removal_lock lock(folder);
            claim(prepared.kept_path);
        }
        // Removed by another window or copy since it was read: held now, but gone.
        if (!QFileInfo(prepared.kept_path).isFile())
            fail(QStringLiteral("cannot import %1: it was removed meanwhile").arg(prepared.chosen));
        return prepared.kept_path;
    }
    const QFileInfo name_info(prepared.name);
    const QString stem = name_info.completeBaseName();
    const QString suffix = name_info.suffix();
    for (int n = 0; n < 100000; ++n) {
        // Built by plain joining: a name may hold "%1" and the like.
        const QString candidate = n == 0 ? prepared.name : stem + u'_' + QString::number(n) + u'.' + suffix;
        const QString path = stored_path(folder, candidate);
        if (claim) {
            const removal_lock lock(folder);
            claim(path);
        }
        const QFileInfo existing(path);
        if (!existing.exists() && !existing.isSymLink()) {
            if (write_new_file(folder, path, prepared.bytes))
                return path;
        }
        if (QFileInfo(path).isFile() && holds(path, prepared.bytes))
            return path;
    }
    fail(QStringLiteral("no free name for %1 in %2").arg(prepared.name, folder));
}

void remove_interrupted_imports(const QString& folder)
{
    QDir own(folder + u'/' + unfinished_imports_folder);
    if (!own.exists())
        return;
    // Another copy of the program may be importing right now: its file is locked.
    for (const QString& name : own.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!locked_by_someone(own.filePath(name)))
            own.remove(name);
    remove_stale_holds(folder);
}
