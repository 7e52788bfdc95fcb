#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Writes a photo-like picture: smooth light, shapes and fine grain, so that JPEG at quality
// 90 lands near a camera's 2.7 bits a pixel. Returns bits per pixel of the written file.
// A mark, when given, is a flat rectangle of that colour over the middle fifth of each side,
// for a measurement that tells pictures apart by one pixel of the screen. With squares, a
// 256 x 256 patch of one-pixel black and white squares lies in the mark, its corner a thirtieth
// of the width right of and a fortieth of the height below the middle: grey when the picture
// is shown reduced, black or white pixel by pixel at 100 %.
double write_photo_like(const QString& path, QSize size, unsigned seed, QColor mark = QColor(), bool squares = false);

// A field of /proc/self/status in kB (VmRSS:, VmHWM:); -1 when it cannot be read.
long status_kb(const char* field);

// Peak memory that one call adds, in MB: the kernel's high-water mark is reset first, and the
// peak is taken over what was resident before the call. -1 when the kernel does not allow it.
double peak_added_mb(const std::function<void()>& body);

// libjpeg-turbo's own decode of the JPEG at path, from memory as its API takes it, at the
// smallest DCT scale M/8 that still covers the size asked for; at_least is told the stored
// size first. Format_RGB32.
QImage turbo_decode(const QString& path, const std::function<QSize(QSize stored)>& at_least);

// libjpeg-turbo's own decode at the smallest of its scaling factors that still covers a
// thumbnail of `pixels` a side, then the same smooth scale to it.
QImage turbo_thumbnail(const QString& path, int pixels);
