#pragma once

#include "pictures/full_size_picture.h"
#include "pictures/picture_decode.h"
#include "pictures/picture_format.h"
#include "pictures/picture_reading.h"

#include <QRect>
#include <QSize>
#include <QString>

// The one place that decides which decoder reads a file: its first bytes name a format
// (picture_format.h), and the format names one entry of the table below. Every decode of the
// program goes through it: the fitted picture (load_fitted), a zoomed part (load_region), the
// picture held at full size for zooming (decode_full_size), thumbnails, and the import's
// upright decode (decode_upright). A new decoder is one entry.
//
// Every entry keeps the decoders' allocation limit (picture_allocation_limit_mb), refusing a
// larger picture before it allocates it, and stops, giving `stopped`, once `wanted` says no:
// between two bands of rows or two reads of the file.
struct picture_decoder {
    picture_format format;
    // The size the file stores, before any orientation, from its header.
    stored_size (*read_size)(const QString& path, picture_format format);
    // The whole picture decoded to at least `pixels` on each side where the decoder scales while
    // reading, else at its own size (the caller scales it to exactly what it wants). `stored`
    // is what read_size gave.
    picture_decode (*fitted)(const QString& path, picture_format format, QSize stored, QSize pixels,
                             const still_wanted& wanted);
    // The part `area` of the picture (in its stored pixels, within it) at a scale that covers
    // `pixels`.
    picture_decode (*region)(const QString& path, picture_format format, QRect area, QSize pixels,
                             const still_wanted& wanted);
    // The whole picture at its own size, turned upright by its orientation tag.
    picture_decode (*upright)(const QString& path, picture_format format, const still_wanted& wanted);
    // The picture held at its own size for zoomed views (not turned: parts are asked in stored
    // pixels); nullptr when the format is not held, so zoomed parts are decoded each time.
    full_size_picture (*full_size)(const QString& path, const still_wanted& wanted);
};

// The decoder for a format; the image readers' for unknown.
const picture_decoder& decoder_for(picture_format format);

// The decoder that reads the file at path, chosen by its first bytes.
const picture_decoder& decoder_for_file(const QString& path);

// The picture at path decoded whole at its own size to be held while a person zooms; null for
// a format that is not held, one over the allocation limit, or when `wanted` says no on the way.
full_size_picture decode_full_size(const QString& path, const still_wanted& wanted);
