#pragma once

#include "pictures/picture_loading.h"

#include <QImage>
#include <QImageIOHandler>
#include <QString>

#include <optional>

// A picture decoded whole at its full size and turned upright by its orientation tag, or why
// it could not be.
struct upright_picture {
    QImage image;
    QString problem;  // empty when image holds the picture

    bool ok() const { return problem.isEmpty(); }
};

// Decodes the picture at path whole, turned upright. A JPEG goes to the JPEG decoder, into a
// buffer of this thread's pool, and a picture stored on its side is turned into a second one,
// the first going back to the pool at once; what the decoder does not take is read by the
// image readers. Nothing when `wanted` says no on the way.
std::optional<upright_picture> decode_upright(const QString& path, const still_wanted& wanted);

// The picture turned by an orientation transformation into a buffer of this thread's pool.
QImage turned_upright(const QImage& picture, QImageIOHandler::Transformations turn);
