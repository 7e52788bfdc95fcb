#pragma once

#include <QStringList>

// kestrova_bench startup-archive <folder>: the archive in which start-up is measured on screen
// (screen_startup.sh): the program's own pictures, 10 000 records and the 200 pictures they
// list. The pictures are kept between runs; the records are written anew.
int startup_archive_command(const QStringList& arguments);
