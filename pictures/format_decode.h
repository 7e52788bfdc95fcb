#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// What one of the decoders of the formats beside JPEG (HEIF and AVIF, camera RAW) gives: the
// picture upright, decoded at a size that covers what was asked, or why it could not be.
struct format_decode {
    QImage image;         // upright; RGB32, RGB888 or RGBA8888 as the library hands it out
    QString problem;      // why the picture is refused, in a few words; empty when decoded
    bool stopped = false; // no longer wanted on the way: neither a picture nor a refusal

    bool ok() const { return !image.isNull(); }
};

// A picture's size as it shows upright, read from its header, or why it cannot be read.
struct format_header {
    QSize size;
    QString problem;

    bool ok() const { return problem.isEmpty(); }
};

// Asked between the parts of a decode where the library allows it.
using decode_wanted = std::function<bool()>;

// The decoders' memory limit in bytes (the image readers' allocation limit).
qint64 decode_limit_bytes();

// Whether a picture of that size, at bytes_per_pixel, stays within the limit.
bool within_decode_limit(QSize size, int bytes_per_pixel);

// The refusal of a picture over the limit, with its size: "larger than the 1024 MB a picture
// may take (40000 x 40000 pixels)".
QString over_limit_problem(QSize size);
