#pragma once

#include "pictures/picture_reading.h"
#include "pictures/picture_turning.h"

#include <QImage>
#include <QString>

#include <optional>

// A picture decoded whole at its full size and turned upright by its orientation tag, or why
// it could not be.
struct upright_picture {
    QImage image;
    QString problem;  // empty when image holds the picture

    bool ok() const { return problem.isEmpty(); }
};

// Decodes the picture at path whole, turned upright, by the decoder its first bytes choose
// (picture_decoders.h). A JPEG goes to libjpeg-turbo, into a buffer of this thread's pool, and
// a picture stored on its side is turned into a second one, the first going back to the pool
// at once. Nothing when `wanted` says no on the way.
std::optional<upright_picture> decode_upright(const QString& path, const still_wanted& wanted);
