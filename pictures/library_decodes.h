#pragma once

#include "pictures/full_size_picture.h"
#include "pictures/picture_decode.h"
#include "pictures/picture_format.h"
#include "pictures/picture_reading.h"

#include <QRect>
#include <QSize>
#include <QString>

// The decodes through libheif (HEIF, AVIF) and LibRaw (camera RAW) in the shape of the decode
// choice's table (picture_decoders.h). These libraries give a picture upright only, so for
// them the size "as stored" is the upright one, and a zoomed part is asked in upright pixels.

stored_size heif_stored_size(const QString& path, picture_format format);
picture_decode heif_fitted(const QString& path, picture_format format, QSize stored, QSize pixels,
                           const still_wanted& wanted);
picture_decode heif_region(const QString& path, picture_format format, QRect area, QSize pixels,
                           const still_wanted& wanted);
picture_decode heif_upright(const QString& path, picture_format format, const still_wanted& wanted);
full_size_picture heif_full_size(const QString& path, const still_wanted& wanted);

stored_size raw_stored_size(const QString& path, picture_format format);
picture_decode raw_fitted(const QString& path, picture_format format, QSize stored, QSize pixels,
                          const still_wanted& wanted);
picture_decode raw_region(const QString& path, picture_format format, QRect area, QSize pixels,
                          const still_wanted& wanted);
picture_decode raw_upright(const QString& path, picture_format format, const still_wanted& wanted);
full_size_picture raw_full_size(const QString& path, const still_wanted& wanted);
