#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// How a JPEG decode through libjpeg-turbo ended.
enum class jpeg_outcome {
    decoded,      // image holds the picture
    stopped,      // the request was no longer wanted between two bands
    too_large,    // the decoded picture would be over the readers' allocation limit
    not_handled,  // not a JPEG this decoder takes (CMYK, damaged, a warning on the way): read it elsewhere
};

struct jpeg_decode {
    jpeg_outcome outcome = jpeg_outcome::not_handled;
    QImage image;  // Format_RGB32, at least the size asked for on each side where the picture allows
};

// The smallest DCT scale M/8 (M = 1..8) at which a stored x stored picture decodes to at least
// `at_least` on both sides; 8 when even the full size falls short.
int jpeg_scale_eighths(QSize stored, QSize at_least);

// Decodes the JPEG at path at the smallest DCT scale that still covers `at_least`, a band of
// scanlines at a time, and gives up as soon as `wanted` says no: it is asked once before the
// first band and then between every two bands. The orientation
// tag is not applied. Whatever it does not decode cleanly (any warning of the library on the
// way, CMYK, a damaged file) comes back not_handled, for the image readers to say why.
jpeg_decode decode_jpeg(const QString& path, QSize at_least, const std::function<bool()>& wanted);

// How many scanlines a band holds: the decode looks whether it is still wanted this often.
inline constexpr int jpeg_band_rows = 16;
