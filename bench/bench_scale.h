#pragma once

#include <QStringList>

// 100 000 records and 1 000 pictures: the first editor of a process, the chooser, a search
// and 500 steps through one record's pictures, with the memory they leave.
void bench_scale();

// In an archive's folder, after a main window is shown, the bare read of every record or the
// first editor opened, in ms: kestrova_bench first-open read|editor
int first_open_command(const QStringList& arguments);
