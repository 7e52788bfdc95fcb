#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The grid of a record of 200 photos of 24 megapixels: its thumbnails made into the desktop's
// cache on the grid's own workers, and read back, beside libjpeg-turbo's DCT-scaled decodes of
// the same files on two threads; and the memory a grid of 200 adds.
void bench_grid(const QString& data);

// The photos of that record, 6000 x 4000 JPEGs written once into folder as grid-NNN.jpg, each
// with a mark of its own colour in the middle (grid_mark), so that a measurement on screen
// tells which thumbnail landed in a cell.
QStringList grid_photos(const QString& folder, int n);
// Picture i's mark (0-based): red for the first, which alone shows it, so that no cell of a grid
// is taken for a thumbnail while the first picture still shows behind it.
QColor grid_mark(int i);

// The same photos as the editor's import stores them today (imported-grid-NNN.jpg beside them),
// each with a thumbnail of its pixels in its Exif; imported once and kept.
QStringList imported_grid_photos(const QString& folder, int n);
