#pragma once

#include <QStringList>

// A million records: the first rows of the editor and the chooser, the memory after both and a
// search, a key release in each search drawn, scrolling and choosing, the search candidates
// side by side, and Find (the index's first build and its queries).
void bench_million();

// In an archive's folder: opens the editor, searches, opens the viewer and its chooser and
// searches there; prints the two opening times (ms) and the resident memory after (MB):
// kestrova_bench million-windows
int million_windows_command(const QStringList& arguments);
