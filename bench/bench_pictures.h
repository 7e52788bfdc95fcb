#pragma once

#include <QSize>
#include <QString>

// Writes a photo-like picture: smooth light, shapes and fine grain, so that JPEG at quality
// 90 lands near a camera's 2.7 bits a pixel. Returns bits per pixel of the written file.
double write_photo_like(const QString& path, QSize size, unsigned seed);
