#pragma once

#include <QString>

// Writes damaged and unusual picture files for the bad-input tests, each under its own name
// in folder. Returns the paths by kind.
struct bad_picture_files {
    QString truncated_jpeg;
    QString zero_bytes;
    QString text_as_jpeg;
    QString huge_png_header;   // a real PNG whose header claims 50 000 x 50 000 pixels
    QString one_by_4000;
    QString cmyk_jpeg;
    QString png_16_bit;
    QString animated_gif;
};
bad_picture_files write_bad_pictures(const QString& folder);
