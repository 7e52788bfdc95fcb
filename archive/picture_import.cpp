#include "archive/picture_import.h"

#include "archive/picture_holds.h"
#include "archive/removal_lock.h"
#include "archive/picture_metadata.h"
#include "store/archive_record.h"
#include "pictures/embedded_thumbnail.h"
#include "pictures/jpeg_encoder.h"
#include "pictures/picture_decoders.h"
#include "pictures/picture_loading.h"
#include "pictures/upright_decode.h"
#include "store/archive_files.h"
#include "store/file_modes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>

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

// Writes in the program's own folder, syncs, and links the file into place without replacing
// anything, so the new name only ever holds a whole picture; then syncs the folder so that
// the name survives a power cut. A file that an interrupted import leaves behind is swept
// away at the next start. Returns false when the name was taken meanwhile (by another import
// running beside this one), so the caller looks for another.
bool write_new_file(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = stored_path(folder, name);
    try {
        const ::folder images = ::folder::at(folder);
        const ::folder own = images.own(unfinished_imports_folder, private_folder_mode);
        new_file file(own, QString(), new_file_mode());
        // Locked while it is written, so that another copy of the program starting meanwhile
        // leaves it alone when it sweeps the folder.
        if (::flock(file.descriptor(), LOCK_EX) != 0)
            fail_with_errno(QStringLiteral("cannot lock %1").arg(file.path()));
        file.write(bytes);
        return file.keep_as(images, name);
    } catch (const file_error& error) {
        fail(QStringLiteral("cannot save %1: %2").arg(path, error.reason));
    }
}

}  // namespace

prepared_picture prepare_import(const QString& chosen, QSizeF box, qreal ratio, const std::atomic<bool>* stop,
                                const QString& folder)
{
    const QString base = chosen.section(u'/', -1);
    if (base.isEmpty())
        fail(QStringLiteral("%1 names no file").arg(chosen));
    const QFileInfo chosen_info(chosen);
    if (!chosen_info.isFile())
        fail(QStringLiteral("%1 is not a file").arg(chosen));

    forget_reader_message();
    if (lies_directly_in(chosen_info, folder) && !chosen_info.isSymLink() && !base.contains(QStringLiteral(", "))) {
        const picture_format format = format_of_file(chosen);
        const stored_size stored = decoder_for(format).read_size(chosen, format);
        if (!stored.ok())
            fail(QStringLiteral("cannot read %1 as a picture: %2").arg(chosen, stored.problem));
        prepared_picture kept;
        kept.chosen = chosen;
        kept.kept_path = stored_path(folder, base);
        return kept;
    }

    const QString name = name_without_separator(base);
    const QFileInfo name_info(name);
    const QByteArray format = name_info.suffix().toLower().toLatin1();

    prepared_picture prepared;
    prepared.chosen = chosen;
    prepared.name = name;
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
            if (write_new_file(folder, candidate, prepared.bytes))
                return path;
        }
        if (QFileInfo(path).isFile() && holds(path, prepared.bytes))
            return path;
    }
    fail(QStringLiteral("no free name for %1 in %2").arg(prepared.name, folder));
}

void remove_interrupted_imports(const QString& folder)
{
    const std::optional<::folder> own = ::folder::at(folder).own_if_there(unfinished_imports_folder);
    if (!own)
        return;
    // Another copy of the program may be importing right now: its file is locked.
    for (const QString& name : own->file_names())
        if (!locked_by_someone(own->path_of(name)))
            own->remove_file(name);
    remove_stale_holds(folder);
}
