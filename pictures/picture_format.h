#pragma once

#include <QByteArrayView>
#include <QString>

// What a file holds, told by its first bytes and never by its name: a photo saved as
// "holiday.png" by a camera app is a JPEG, and a text file named ".jpg" is no picture.
enum class picture_format {
    unknown,  // nothing this program recognises; the image readers look at its content
    jpeg,
    png,
    gif,
    bmp,
    webp,
    tiff,
    heif,        // HEIC and AVIF, read through libheif
    camera_raw,  // a camera's RAW, read through LibRaw; DNG, CR2, NEF, ARW and PEF begin as a TIFF
};

// How many first bytes format_of looks at.
inline constexpr int format_magic_bytes = 16;

// The format the bytes that begin a file say; unknown when they say none that is listed here
// (or there are too few of them).
picture_format format_of(QByteArrayView first_bytes);

// The format of the file at path, from its first bytes; unknown when it cannot be read. A file
// that begins as a TIFF is a camera_raw when LibRaw finds a camera's raw data in it.
picture_format format_of_file(const QString& path);

// The name the image readers give the format ("jpeg", "png", ...); empty for unknown.
QByteArray reader_format_name(picture_format format);
