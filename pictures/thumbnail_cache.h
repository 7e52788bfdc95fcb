#pragma once

#include "pictures/picture_service.h"

#include <QImage>
#include <QString>

// Thumbnails through the desktop's shared cache, as other programs on the desktop write and
// read them: $XDG_CACHE_HOME/thumbnails/normal (at most 128 pixels a side) or large (256), one
// PNG a picture, named by the MD5 of the picture's URI and carrying the URI and the picture's
// modification time in its text keys Thumb::URI and Thumb::MTime. A thumbnail whose MTime is
// not the picture's is stale and made again. A picture that cannot be read gets an entry under
// fail/kestrova-1.0, so it is not tried again while it stays as it is.

// The URI of a file: file:// and the absolute path, each byte outside the path's unreserved
// characters written %XX (upper-case hex), so "/a b/ż.jpg" gives file:///a%20b/%C5%BC.jpg.
QByteArray file_uri(const QString& absolute_path);
// The thumbnail's file name for that URI: the MD5 in lower-case hex and .png.
QString thumbnail_file_name(const QByteArray& uri);
// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when it is not set or not absolute.
QString thumbnail_root();
// A cache entry is read like outside input: one larger than this many bytes, or larger than
// largest_entry_side(pixels) either way, is not decoded, and is made anew.
inline constexpr qint64 largest_entry_bytes = 1024 * 1024;
constexpr int largest_entry_side(int pixels)
{
    return 4 * pixels;
}

// 128 for a cell of up to 128 device pixels, else 256; and the folder of that size.
int thumbnail_pixels_for(int cell_device_pixels);
QString thumbnail_folder(int pixels);

struct thumbnail {
    enum class origin {
        cache,           // read from the cache, fresh
        made,            // made and written into the cache
        made_in_memory,  // made, but the cache could not take it
        failed,          // the picture cannot be read; a failure entry was written
        failed_before,   // a failure entry for the picture as it stands was there
    };
    QImage image;  // null for the two failures
    origin from = origin::failed;
};

// The thumbnail of the picture at path, at most `pixels` a side: fresh from the cache under
// root (its URI, MTime and, where the entry has them, the file's size and the nanoseconds of
// its time match), else made and written there atomically, mode 0600 in folders of mode 0700,
// replacing a stale or bad entry. It is made
// from `decoded` when that is of the file as it stands and at least as large; else a JPEG from
// its Exif thumbnail when that is as large and of the same shape; else decoded at
// libjpeg-turbo's smallest DCT scale that covers it. Reads and decodes files, so it is called
// off the GUI thread.
thumbnail thumbnail_for(const QString& path, int pixels, const QString& root, const decoded_picture& decoded = {});
