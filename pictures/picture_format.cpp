/*
 * Tells a picture's format from the bytes at its start. format_of tries the signature table, then
 * the HEIF test, then the raw test, and settles for unknown. format_of_file reads those bytes from
 * disk and passes them on, and asks about camera raw by path only when the answer is TIFF.
 */
#include "pictures/picture_format.h"

#include "pictures/heif_decoder.h"
#include "pictures/raw_decoder.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The signatures, each at its offset; a byte of '?' in a pattern matches any byte (RIFF's
// length). Kept in one table so that a format is one line.
struct signature {
    picture_format format;
    int offset;
    QByteArrayView bytes;
};

constexpr char any = '?';

// Lengths are written out because the TIFF patterns hold a zero byte, where a length counted as
// for a C string would stop. A signature must end within format_magic_bytes, or format_of_file
// could not match it; the longest here takes 12 of the 16.
const signature signatures[] = {
    {picture_format::jpeg, 0, QByteArrayView("\xff\xd8\xff", 3)},
    {picture_format::png, 0, QByteArrayView("\x89PNG\r\n\x1a\n", 8)},
    {picture_format::gif, 0, QByteArrayView("GIF87a", 6)},
    {picture_format::gif, 0, QByteArrayView("GIF89a", 6)},
    {picture_format::bmp, 0, QByteArrayView("BM", 2)},
    {picture_format::webp, 0, QByteArrayView("RIFF????WEBP", 12)},
    {picture_format::tiff, 0, QByteArrayView("II*\0", 4)},
    {picture_format::tiff, 0, QByteArrayView("MM\0*", 4)},
};

bool matches(QByteArrayView first, const signature& s)
{
    // Too few bytes is no match, and the loop below then stays within `first`: 11 bytes cannot be
    // WebP, which needs 12.
    if (first.size() < s.offset + s.bytes.size())
        return false;
    for (qsizetype i = 0; i < s.bytes.size(); ++i)
        if (s.bytes[i] != any && s.bytes[i] != first[s.offset + i])
            return false;
    return true;
}

}  // namespace

picture_format format_of(QByteArrayView first_bytes)
{
    for (const signature& s : signatures)
        if (matches(first_bytes, s))
            return s.format;
    const QByteArray first = first_bytes.toByteArray();
    if (starts_as_heif(first))
        return picture_format::heif;
    if (starts_as_raw(first))
        return picture_format::camera_raw;
    return picture_format::unknown;
}

picture_format format_of_file(const QString& path)
{
    // Opened without blocking, so that a fifo named like a picture does not hang the reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return picture_format::unknown;
    char first[format_magic_bytes];
    ssize_t got = 0;
    // A read may give fewer bytes than asked, so it repeats until the buffer is full, the file
    // ends or a read fails; what came by then is still judged.
    while (got < format_magic_bytes) {
        const ssize_t n = ::read(fd, first + got, static_cast<std::size_t>(format_magic_bytes - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    const picture_format format = format_of(QByteArrayView(first, got));
    if (format == picture_format::tiff && is_camera_raw(path))
        return picture_format::camera_raw;
    return format;
}

QByteArray reader_format_name(picture_format format)
{
    switch (format) {
    case picture_format::jpeg: return QByteArrayLiteral("jpeg");
    case picture_format::png: return QByteArrayLiteral("png");
    case picture_format::gif: return QByteArrayLiteral("gif");
    case picture_format::bmp: return QByteArrayLiteral("bmp");
    case picture_format::webp: return QByteArrayLiteral("webp");
    case picture_format::tiff: return QByteArrayLiteral("tiff");
    case picture_format::heif:
    case picture_format::camera_raw:
    case picture_format::unknown: break;
    }
    return {};
}
