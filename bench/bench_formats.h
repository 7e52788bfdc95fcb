#pragma once

#include <QString>

// The formats beside JPEG reaching the viewer's box: a 12-megapixel HEIC not decoded ahead,
// fitted, beside libheif's own decode and the same scale; a camera RAW with an embedded
// full-size preview, fitted, beside libjpeg-turbo's scaled decode of that preview.
void bench_formats(const QString& data);
