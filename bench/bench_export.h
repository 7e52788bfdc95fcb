#pragma once

#include <QString>

// A record taken out of the archive: fitted for sending beside libjpeg-turbo doing the same
// pixel work on both cores, as stored beside a copy of the same bytes, the photo book beside
// its bound, and the window's longest stretch without answering meanwhile.
void bench_export(const QString& data);
