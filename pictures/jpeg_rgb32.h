#pragma once

// jpeglib.h, with FILE and size_t declared before it.
#include "pictures/jpeg_errors.h"

#include <QtGlobal>

// The pixels of QImage::Format_RGB32 as libjpeg-turbo names them, for the decoder's output and
// the encoder's input: 0xffRRGGBB in native order is B, G, R, X in memory on a little-endian
// machine, X, R, G, B on a big-endian one.
inline constexpr J_COLOR_SPACE jpeg_rgb32_order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
