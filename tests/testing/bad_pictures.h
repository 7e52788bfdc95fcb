#pragma once

#include <QSize>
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

// A PNG of one flat grey (channels 1) or colour (channels 3) of any size, a few hundred bytes
// for each megabyte it decodes to, written at once: its compressed rows are made once and
// repeated.
void write_flat_png(const QString& path, QSize size, int channels);
