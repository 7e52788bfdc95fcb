/*
 * Writes PNG and JPEG files and adds metadata to pictures already on disk. The PNG is made chunk
 * by chunk with zlib and is not held whole in memory, so a very large one needs little more than
 * two rows and an output buffer. The JPEG is encoded in memory by TurboJPEG and then written. The
 * metadata functions change an existing file through Exiv2, so they must be called after the
 * picture is written.
 */
#include "tests/testing/generated_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace {

// PNG stores numbers with the highest byte first: 640 is appended as 00 00 02 80 in hex.
void put_u32(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xff));
}

void write_chunk(QFile& file, const char* type, const QByteArray& data)
{
    QByteArray chunk;
    put_u32(chunk, static_cast<quint32>(data.size()));
    chunk.append(type, 4);
    chunk.append(data);
    // The checksum covers the type and the data but not the length, hence the skip of four bytes.
    // A chunk without data, such as IEND, still carries one.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), static_cast<uInt>(chunk.size() - 4));
    put_u32(chunk, static_cast<quint32>(crc));
    if (file.write(chunk) != chunk.size())
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
}

}  // namespace

void write_flat_png(const QString& path, QSize size, QColor colour)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put_u32(header, static_cast<quint32>(size.width()));
    put_u32(header, static_cast<quint32>(size.height()));
    header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, not interlaced
    write_chunk(file, "IHDR", header);

    // Every row after the first is filtered "up": all zeros, which deflate takes fastest.
    std::vector<Bytef> first(1 + 3 * static_cast<size_t>(size.width()));
    // Each row begins with its filter byte, which moves the colours along by one: pixel 2 takes
    // bytes 7, 8 and 9.
    first[0] = 0;
    for (int x = 0; x < size.width(); ++x) {
        first[1 + 3 * x] = static_cast<Bytef>(colour.red());
        first[2 + 3 * x] = static_cast<Bytef>(colour.green());
        first[3 + 3 * x] = static_cast<Bytef>(colour.blue());
    }
    std::vector<Bytef> up(first.size(), 0);
    // Filter 2 adds the byte above, so a row of zeros repeats the row before it. The first row has
    // none above and must hold the colour itself.
    up[0] = 2;
    z_stream stream{};
    deflateInit(&stream, 1);
    std::vector<Bytef> out(1 << 20);
    // Repeats while deflate fills the whole buffer, since more output may then be waiting. The
    // stream may be cut anywhere, because a PNG reader joins the IDAT chunks in order.
    const auto pump = [&](int flush) {
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            const auto produced = static_cast<qsizetype>(out.size() - stream.avail_out);
            if (produced > 0)
                write_chunk(file, "IDAT", QByteArray(reinterpret_cast<const char*>(out.data()), produced));
        } while (stream.avail_out == 0);
    };
    for (int y = 0; y < size.height(); ++y) {
        std::vector<Bytef>& row = y == 0 ? first : up;
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        // The last row carries Z_FINISH, which ends the stream, so the height must be at least 1.
        pump(y + 1 == size.height() ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&stream);
    write_chunk(file, "IEND", QByteArray());
}

void write_jpeg(const QString& path, const QImage& picture, int quality, bool progressive, bool full_colour)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    const int failed = tjCompress2(handle, rgb.constBits(), rgb.width(), static_cast<int>(rgb.bytesPerLine()), rgb.height(),
                                   TJPF_RGB, &jpeg, &size, full_colour ? TJSAMP_444 : TJSAMP_420, quality, flags);
    tjDestroy(handle);
    if (failed != 0)
        throw std::runtime_error("cannot encode " + path.toStdString());
    QFile file(path);
    // The outcome is kept in written so that the buffer can be freed before the exception; a short
    // write counts as a failure.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(jpeg), static_cast<qint64>(size)) == qint64(size);
    tjFree(jpeg);
    if (!written)
        throw std::runtime_error("cannot write " + path.toStdString());
}

void add_camera_metadata(const QString& path, const camera_tags& tags)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Read first, because writeMetadata writes back the set held in image, and tags already in the
    // file would otherwise be lost.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = tags.make.toStdString();
    exif["Exif.Image.Model"] = tags.model.toStdString();
    exif["Exif.Image.Orientation"] = Exiv2::UShortValue(static_cast<uint16_t>(tags.orientation));
    exif["Exif.Photo.DateTimeOriginal"] = tags.date_taken.toStdString();
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
    QByteArray thumbnail;
    QBuffer buffer(&thumbnail);
    buffer.open(QIODevice::WriteOnly);
    QImage(16, 12, QImage::Format_RGB32).save(&buffer, "JPEG");
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            static_cast<long>(thumbnail.size()));
    // The caption goes into both XMP and IPTC, so a reader of either finds the same text; an empty
    // one adds neither.
    if (!tags.caption.isEmpty()) {
        image->xmpData()["Xmp.dc.description"] = tags.caption.toStdString();
        image->iptcData()["Iptc.Application2.Caption"] = tags.caption.toStdString();
    }
    if (!tags.colour_profile.isEmpty()) {
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(tags.colour_profile.constData()),
                               static_cast<long>(tags.colour_profile.size()));
        // false turns off Exiv2's check of the profile, so bytes that form no valid profile can be
        // stored too.
        image->setIccProfile(profile, false);
    }
    image->writeMetadata();
}

// Replaces only the embedded thumbnail and leaves the picture's pixels alone, so a colour unlike
// the picture's shows which of the two was read.
void set_exif_thumbnail(const QString& path, QSize size, QColor colour)
{
    QImage flat(size, QImage::Format_RGB32);
    flat.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG"))
        throw std::runtime_error("cannot encode a thumbnail");
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifThumb(image->exifData())
        .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), static_cast<long>(jpeg.size()));
    image->writeMetadata();
}
