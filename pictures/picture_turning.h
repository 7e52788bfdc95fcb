#pragma once

#include <QImage>
#include <QImageIOHandler>

// The picture turned by an orientation transformation into a buffer of this thread's pool; the
// same picture when there is nothing to turn, null when there is no memory for it.
QImage turned_upright(const QImage& picture, QImageIOHandler::Transformations turn);
