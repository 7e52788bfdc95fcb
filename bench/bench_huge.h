#pragma once

#include <QStringList>

// A step while a 30000 x 30000 PNG is decoded, and quitting in the middle of that decode.
void bench_huge(const QString& data);

// Quits the event loop while the picture is decoded, after printing "quitting":
//   kestrova_bench quit-while-decoding <picture>
int quit_while_decoding_command(const QStringList& arguments);
