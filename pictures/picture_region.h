#pragma once

#include "pictures/picture_reading.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// A part of a picture file decoded at the scale a zoomed view needs, or why it could not be.
struct decoded_region {
    QImage image;     // `pixels` large, device pixels
    QString problem;  // empty when image holds the part

    bool ok() const { return problem.isEmpty(); }
};

// The picture's size as the file stores it, from its header; empty when it cannot be read.
QSize stored_picture_size(const QString& path);

// Decodes the part `area` (in the file's pixels) of the picture at `pixels`, by the decoder the
// file's first bytes choose (picture_decoders.h). A JPEG goes to libjpeg-turbo at the DCT scale
// that covers `pixels`, with the rows above the part passed over and only its columns decoded;
// anything else is read through the image readers with the part clipped. What the decoder gives is scaled smoothly to `pixels`
// when it differs.
decoded_region load_region(const QString& path, QRect area, QSize pixels);

// load_region that gives up, with nothing, once the part is no longer wanted: a JPEG between
// two bands of scanlines, other formats between two reads from the file and before the scaling.
std::optional<decoded_region> load_region_unless_stopped(const QString& path, QRect area, QSize pixels,
                                                         const still_wanted& wanted);
