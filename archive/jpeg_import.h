#pragma once

#include "archive/picture_import.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <optional>

// A chosen JPEG prepared for storing whole (pictures/jpeg_kept_whole.h): its coefficients
// turned upright, every segment carried, a thumbnail of its upright pixels in its Exif, and a
// copy fitted for the box decoded at the smallest scale that gives it. Nothing when this
// path does not take it (a CMYK picture that would have to be encoded anew; a JPEG whose
// decode is left to the image readers; a JPEG whose data breaks off, which `loss` then names
// in a few words): the caller decodes and encodes it then, as far as it decodes.
// Throws import_refused for a too large picture, import_cancelled when stopped.
std::optional<prepared_picture> prepare_kept_jpeg(const QString& chosen, const QByteArray& source, QSizeF box,
                                                  qreal ratio, const std::atomic<bool>* stop, QString& loss);
