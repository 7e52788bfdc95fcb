#pragma once

#include "pictures/picture_reading.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// Fits a W x H picture into a BW x BH box: it fills the box's height unless it would then be
// wider than the box, and then fills its width. The arithmetic is done in doubles in this
// order and truncated at the end, so 53 x 317 into 468 x 317 gives 52 x 317 as the program
// always has. A side may truncate to 0.
QSize fit_size(double W, double H, double BW, double BH);

// A picture ready to show, or why it cannot be shown.
struct shown_picture {
    QImage image;        // device pixels; devicePixelRatio set, so its logical size is the fit
    QString problem;     // empty when image holds the picture

    bool ok() const { return problem.isEmpty(); }
};

// Opens the file, reads its size from the header (no orientation tag applied), fits it into
// the box and decodes it straight to the fitted size times the device pixel ratio, with the
// decoder that the file's first bytes choose (picture_decoders.h): JPEG decodes at the
// smallest DCT scale M/8 that covers the fit, so a 24-megapixel photo never lands in memory at
// full size. Formats that cannot scale while reading are read whole and scaled smoothly.
shown_picture load_fitted(const QString& path, QSizeF box, qreal device_pixel_ratio = 1.0);

// load_fitted that gives up, with nothing, once the picture is no longer wanted: a JPEG
// between two bands of scanlines, other formats between two reads from the file and before
// the scaling.
std::optional<shown_picture> load_fitted_unless_stopped(const QString& path, QSizeF box, qreal device_pixel_ratio,
                                                        const still_wanted& wanted);

// The same, but stretched to exactly the given size whatever the picture's proportions.
shown_picture load_stretched(const QString& path, QSize size, qreal device_pixel_ratio = 1.0);

// Fits a picture that is already decoded.
shown_picture fit_decoded(const QImage& picture, QSizeF box, qreal device_pixel_ratio = 1.0);
