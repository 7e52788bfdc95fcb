#pragma once

#include <QStringList>

// The contenders an import of camera JPEGs is measured beside, each run in its own process.

// The import as it was before JPEGs were kept whole, on two threads as the import's two
// workers: each picture decoded whole and turned upright, fitted for the editor's box, its
// thumbnail made, encoded anew at quality 95 (the bytes of Qt's writer), its metadata carried
// through Exiv2, written and synced. Returns how many were written.
int import_encoding_anew(const QStringList& pictures);

// The bound of a lossless transcode: each picture read and given to libjpeg-turbo's
// tjTransform, into an output buffer made once and reused, and written, in one process (the
// benchmark runs two side by side, one for each core). Returns how many were written.
int transform_bound(const QStringList& pictures);
