#pragma once

#include <QByteArray>
#include <QImage>

// The thumbnail an import writes into the Exif of a JPEG it stores, as cameras and image
// editors do: the new pixels, upright, at most this many pixels a side, so that a grid of
// thumbnails (and a file manager) shows the picture without decoding its millions of pixels.
// 160 is the camera's own size, and covers the desktop's normal thumbnails (128).
inline constexpr int embedded_thumbnail_side = 160;

// That thumbnail of picture (or of a copy of it fitted for the screen) as a JPEG; empty for a
// picture no larger than the thumbnail, which gains nothing from one.
QByteArray embedded_thumbnail(const QImage& picture);
