#pragma once

#include <QImage>
#include <QString>

// The viewer's additions: how soon the picture's information shows for a picture already
// shown, and what thumbnails through the desktop's cache cost beside libjpeg-turbo's own
// DCT-scaled decodes of the same files.
void bench_viewer(const QString& data);

// libjpeg-turbo's own decode at the smallest of its scaling factors that still covers a
// thumbnail of `pixels` a side, then the same smooth scale to it.
QImage turbo_thumbnail(const QString& path, int pixels);
