#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

#include "pictures/buffer_pool.h"

// How a JPEG decode through libjpeg-turbo ended.
enum class jpeg_outcome {
    decoded,      // image holds the picture, or the part asked for
    stopped,      // the request was no longer wanted between two bands
    too_large,    // the decode would be over the readers' allocation limit; nothing was allocated
    outside,      // the part asked for does not lie within the picture
    not_handled,  // not a JPEG this decoder takes (not a JPEG, CMYK, damaged, a warning on the
                  // way): read it elsewhere
};

// How the decoded pixels lie in memory: four bytes each, ready to be drawn, or three, for a
// picture held long and large, from which parts are cut and drawn.
enum class jpeg_pixels { rgb32, rgb888 };

struct jpeg_decode {
    jpeg_outcome outcome = jpeg_outcome::not_handled;
    // QImage::Format_RGB32, or Format_RGB888 when asked. The whole picture, or the part asked for, at the smallest DCT scale
    // M/8 at which it covers at_least on each side where the picture allows.
    QImage image;
    int eighths = 8;  // the scale M/8 it was decoded at
};

// The smallest DCT scale M/8 (M = 1..8) at which a stored x stored picture (or part of one)
// decodes to at least `at_least` on both sides; 8 when even the full size falls short.
int jpeg_scale_eighths(QSize stored, QSize at_least);

// Decodes the JPEG at path, or the part `area` of it (in the file's pixels; the whole picture
// when empty), at the smallest DCT scale that still covers `at_least`. A part skips the rows
// above it and decodes only its own columns (from the block boundary at or before it), so a
// zoomed view of a 24-megapixel photo costs a fraction of the whole. Rows are decoded a band
// at a time, and the decode gives up as soon as `wanted` says no: it is asked once before
// anything is allocated, then between every two bands (also while rows above a part are
// passed over). The orientation tag is not applied. Whatever it does not decode cleanly (not
// a JPEG, any warning of the library on the way, CMYK, a damaged file) comes back
// not_handled, for the image readers to say why. A decode over the readers' allocation limit
// is refused before anything is allocated, and the library's own buffers stay within it.
jpeg_decode decode_jpeg(const QString& path, QSize at_least, const std::function<bool()>& wanted, QRect area = {},
                        jpeg_pixels pixels = jpeg_pixels::rgb32);

// decode_jpeg of a whole JPEG held in memory, which must outlive the call.
jpeg_decode decode_jpeg_bytes(const QByteArray& bytes, QSize at_least, const std::function<bool()>& wanted);

// How many scanlines a band holds: the decode looks whether it is still wanted this often.
inline constexpr int jpeg_band_rows = 16;

// A JPEG's samples as its file stores them, before the colour is upsampled and converted:
// brightness for every pixel and the two colour planes (Cb, Cr) at half width and half height,
// 4:2:0, as every import stores a photo. A 24-megapixel photo takes 36 MB so, against 72 MB as
// three bytes a pixel. Each plane is padded to whole blocks; colour_size says how many of
// its samples are the picture's own.
struct jpeg_planes {
    QSize size;
    QSize colour_size;  // ceil(width / 2) x ceil(height / 2)
    const uchar* luma = nullptr;
    const uchar* cb = nullptr;
    const uchar* cr = nullptr;
    qsizetype luma_stride = 0;
    qsizetype colour_stride = 0;
    pooled_buffer buffer;  // holds the three planes
};

struct jpeg_planes_decode {
    jpeg_outcome outcome = jpeg_outcome::not_handled;
    std::shared_ptr<const jpeg_planes> planes;
};

// Decodes the whole JPEG at path at its own size into its planes, a band of 16 rows at a time,
// giving up as soon as `wanted` says no, as decode_jpeg does. Only a YCbCr picture stored at
// 4:2:0 and at least five pixels wide is taken; anything else comes back not_handled, for
// decode_jpeg.
jpeg_planes_decode decode_jpeg_planes(const QString& path, const std::function<bool()>& wanted);
