#pragma once

#include "pictures/picture_decode.h"
#include "pictures/picture_format.h"
#include "pictures/picture_reading.h"

#include <QRect>

// The decodes through Qt's image readers (and their plugins), for every format that has no
// decoder of its own, and for the files a decoder of its own gives back (a CMYK or damaged
// JPEG). The reader is told the format the first bytes say; for an unknown one it looks at the
// content, never at the file's name. Each reads from a file that fails once `wanted` says no.

stored_size reader_stored_size(const QString& path, picture_format format);

// The whole picture, at `pixels` where the reader can scale while reading by at least a half
// (not a palette picture, which it would scale in its few colours), else at its own size.
picture_decode reader_fitted(const QString& path, picture_format format, QSize stored, QSize pixels,
                             const still_wanted& wanted);

// The part `area` of the picture (in its stored pixels), at its own scale.
picture_decode reader_region(const QString& path, picture_format format, QRect area, const still_wanted& wanted);

// The whole picture at its own size, turned upright by its orientation tag.
picture_decode reader_upright(const QString& path, picture_format format, const still_wanted& wanted);
