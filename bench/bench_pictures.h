#pragma once

#include <QColor>
#include <QSize>
#include <QString>

// Writes a photo-like picture: smooth light, shapes and fine grain, so that JPEG at quality
// 90 lands near a camera's 2.7 bits a pixel. Returns bits per pixel of the written file.
// A mark, when given, is a flat rectangle of that colour over the middle fifth of each side,
// for a measurement that tells pictures apart by one pixel of the screen.
double write_photo_like(const QString& path, QSize size, unsigned seed, QColor mark = QColor());
