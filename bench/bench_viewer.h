#pragma once

#include <QString>

// The viewer's additions: how soon the picture's information shows for a picture already
// shown, and what thumbnails through the desktop's cache cost beside libjpeg-turbo's own
// DCT-scaled decodes of the same files.
void bench_viewer(const QString& data);
