#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// A part of a picture file decoded at the scale a zoomed view needs, or why it could not be.
struct decoded_region {
    QImage image;     // `pixels` large, device pixels
    QString problem;  // empty when image holds the part

    bool ok() const { return problem.isEmpty(); }
};

// The picture's size as the file stores it, from its header; empty when it cannot be read.
QSize stored_picture_size(const QString& path);

// Decodes the part `area` (in the file's pixels) of the picture at `pixels`. A JPEG is
// decoded by libjpeg-turbo at the reduced scale (1/1 .. 1/8) that covers `pixels`, skipping
// the rows above the part and decoding only the columns of it; anything else is read through
// the image readers with the part clipped. What the decoder gives is scaled smoothly to
// `pixels` when it differs.
decoded_region load_region(const QString& path, QRect area, QSize pixels);
