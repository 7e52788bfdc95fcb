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
};

// How many first bytes format_of looks at.
inline constexpr int format_magic_bytes = 16;

// The format the bytes that begin a file say; unknown when they say none that is listed here
// (or there are too few of them).
picture_format format_of(QByteArrayView first_bytes);

// The format of the file at path, from its first bytes; unknown when it cannot be read.
picture_format format_of_file(const QString& path);

// The name the image readers give the format ("jpeg", "png", ...); empty for unknown.
QByteArray reader_format_name(picture_format format);
