#pragma once

#include <QByteArray>
#include <QString>

// The small JPEG a camera keeps in the Exif of its pictures, as stored; empty when the file
// has none or its metadata cannot be read.
QByteArray exif_thumbnail(const QString& path);
