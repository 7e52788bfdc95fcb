/*
 * Writes picture files that are broken or out of the ordinary, for tests to read.
 * write_bad_pictures makes some by damaging a sound generated picture and others from bytes built
 * here, and returns their paths; write_flat_png makes a single-colour PNG of a given size without
 * holding all its pixels at once. Bytes built here go out through write, which throws when a file
 * cannot be written, and PNG chunks get their checksums from crc32.
 */
#include "tests/testing/bad_pictures.h"

#include "tests/testing/fixture.h"

#include <QFile>
#include <QtEndian>

#include <turbojpeg.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray read(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The CRC-32 of PNG chunks, one bit at a time: it starts from all ones and is inverted at the end,
// so no bytes give 0.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray cmyk_jpeg(int width, int height)
{
    std::vector<unsigned char> cmyk(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &cmyk[static_cast<std::size_t>((y * width + x) * 4)];
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = 60;
            p[3] = 20;
        }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates one itself, which tjFree must release after the
    // copy below. A pitch of 0 means rows without padding, so 300 pixels take 1200 bytes.
    if (tjCompress2(handle, cmyk.data(), width, 0, height, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 90, 0) != 0)
        throw std::runtime_error("cannot make a CMYK JPEG");
    QByteArray bytes(reinterpret_cast<const char*>(jpeg), static_cast<qsizetype>(size));
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

// Two frames of a GIF animation, written by hand: Qt reads GIF but does not write it.
QByteArray animated_gif()
{
    const unsigned char data[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0,            // 2 x 2, 2-colour table
        0xff, 0, 0, 0, 0, 0xff,                                           // red, blue
        0x21, 0xff, 0x0b, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
        0x21, 0xf9, 4, 0, 10, 0, 0, 0,                                    // 0.1 s
        0x2c, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x84, 0x51, 0,             // frame 1: colour 0
        0x21, 0xf9, 4, 0, 10, 0, 0, 0,
        0x2c, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x8c, 0x53, 0,             // frame 2: colour 1
        0x3b};
    return QByteArray(reinterpret_cast<const char*>(data), sizeof data);
}

QByteArray png_chunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    // The length counts the data only, while the CRC covers type and data: 13 bytes of IHDR data
    // make a chunk of 4 + 4 + 13 + 4 = 25.
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + crc;
}

// Compresses input with a full flush, after which the compressor starts afresh: the same
// input then always gives the same bytes, which may be repeated.
QByteArray deflated(z_stream& stream, const QByteArray& input, int flush)
{
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    char buffer[65536];
    // A full buffer may mean that more output waits, so the loop goes on until a call leaves room.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

}  // namespace

void write_flat_png(const QString& path, QSize size, int channels)
{
    const qsizetype row_bytes = 1 + qsizetype(size.width()) * channels;
    QByteArray row(row_bytes, '\x70');
    row[0] = '\0';  // no filter
    // At least one row, or a row wider than 4 MiB would lead to a division by zero below. For
    // 50000 x 50000 in RGB a row is 150001 bytes: 27 rows a block, 1851 blocks and 23 rows over.
    const int rows_a_block = std::max(1, static_cast<int>((4 << 20) / row_bytes));
    const int blocks = size.height() / rows_a_block;
    const QByteArray block = row.repeated(rows_a_block);
    const QByteArray rest = row.repeated(size.height() - blocks * rows_a_block);

    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    // Taken out first, since the block's bytes are repeated and the header may stand only once.
    QByteArray idat = deflated(stream, {}, Z_FULL_FLUSH);  // the stream header
    if (blocks > 0) {
        const QByteArray packed = deflated(stream, block, Z_FULL_FLUSH);
        idat += packed.repeated(blocks);
    }
    // Even with no rows left over, Z_FINISH writes the last block and the four checksum bytes
    // replaced below.
    idat += deflated(stream, rest, Z_FINISH);
    deflateEnd(&stream);
    // The stream ends with the Adler-32 of all it holds, not only of what went through it.
    const auto adler_of = [](const QByteArray& bytes) {
        return adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    };
    const uLong block_adler = adler_of(block);
    uLong adler = adler32(0, nullptr, 0);
    for (int b = 0; b < blocks; ++b)
        adler = adler32_combine(adler, block_adler, block.size());
    adler = adler32_combine(adler, adler_of(rest), rest.size());
    qToBigEndian<quint32>(static_cast<quint32>(adler), idat.data() + idat.size() - 4);

    QByteArray header(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(size.width()), header.data());
    qToBigEndian<quint32>(static_cast<quint32>(size.height()), header.data() + 4);
    header[8] = 8;                          // bits a sample
    // Anything but 1 is written as RGB, so channels must be 1 or 3 to agree with the row length.
    header[9] = channels == 1 ? 0 : 2;      // grey or RGB
    write(path, QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", idat) +
                    png_chunk("IEND", {}));
}

bad_picture_files write_bad_pictures(const QString& folder)
{
    bad_picture_files files;
    const auto at = [&](const char* name) { return folder + u'/' + QString::fromLatin1(name); };

    files.truncated_jpeg = at("truncated.jpg");
    write_test_picture(files.truncated_jpeg, {800, 600});
    const QByteArray whole = read(files.truncated_jpeg);
    write(files.truncated_jpeg, whole.left(whole.size() / 3));

    files.zero_bytes = at("empty.jpg");
    write(files.zero_bytes, {});

    files.text_as_jpeg = at("notes.jpg");
    write(files.text_as_jpeg, "These are my notes, not a picture.\n");

    // Only the header will claim 50000 x 50000, 10 billion bytes at four a pixel; the data stays
    // that of 16 x 16.
    files.huge_png_header = at("huge.png");
    write_test_picture(files.huge_png_header, {16, 16});
    QByteArray png = read(files.huge_png_header);
    // IHDR's data starts at byte 16: width, height, then 5 bytes; its CRC covers type and data.
    qToBigEndian<quint32>(50000, png.data() + 16);
    qToBigEndian<quint32>(50000, png.data() + 20);
    // Type and data are 4 + 13 = 17 bytes from byte 12, so the CRC is at 29. Left as it was, a
    // reader could refuse the file for its checksum and not its size.
    qToBigEndian<quint32>(crc32(png.mid(12, 17)), png.data() + 29);
    write(files.huge_png_header, png);

    // Fitted into a square of 128, its width would be 128 / 4000 = 0.032 pixels, which rounds to
    // 0.
    files.one_by_4000 = at("thin.png");
    write_test_picture(files.one_by_4000, {1, 4000});

    files.cmyk_jpeg = at("cmyk.jpg");
    write(files.cmyk_jpeg, cmyk_jpeg(300, 200));

    files.png_16_bit = at("deep.png");
    test_picture({300, 200}).convertToFormat(QImage::Format_RGBA64).save(files.png_16_bit);

    files.animated_gif = at("moving.gif");
    write(files.animated_gif, animated_gif());
    return files;
}
