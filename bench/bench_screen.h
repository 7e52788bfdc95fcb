#pragma once

#include <QStringList>

// What the on-screen measurements (screen_step.sh, screen_overlays.sh) ask of this program.
// Each takes the program's arguments whole, its own from the third on.

// kestrova_bench screen-archive <folder>: the archive the steps on screen are measured in.
int screen_archive_command(const QStringList& arguments);

// kestrova_bench screen-overlays-archive <screen folder> <folder> grid|eight: the archives of
// the overlays on screen.
int screen_overlays_archive_command(const QStringList& arguments);

// kestrova_bench region <picture>: the zoom's region decode beside libjpeg-turbo alone.
int region_command(const QStringList& arguments);

// kestrova_bench turbo-fit <picture>...: a fit not decoded ahead beside libjpeg-turbo alone.
int turbo_fit_command(const QStringList& arguments);
