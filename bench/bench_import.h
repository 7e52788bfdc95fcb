#pragma once

#include <QString>
#include <QStringList>

// Imports 50 camera photos of 24 megapixels in one go through the editor, against the same 50
// one at a time on the window's thread, as the editor imported before; and one 16000 x 16000
// PNG, imported and cancelled. Each run is a fresh process of the benchmark, so that its peak
// memory is its own.
void bench_import(const QString& data);

// One such run: kestrova_bench import-run one-go|one-at-a-time|cancel|encoding-anew|transform-bound|turbo-bound <picture>...
// Prints the total ms, the longest ms the window's thread did not answer, the peak MB the run
// added, the pictures imported, and for a cancel the ms from Cancel to the import's end.
int import_run_command(const QStringList& args);
