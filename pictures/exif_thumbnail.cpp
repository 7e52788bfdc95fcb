#include "pictures/exif_thumbnail.h"

#include "pictures/exiv2_module.h"

#include <QFile>

QByteArray exif_thumbnail(const QString& path)
{
    // Without Exiv2 the grid decodes the picture itself.
    const exiv2_bridge* exiv2 = loaded_exiv2();
    return exiv2 ? exiv2->exif_thumbnail(QFile::encodeName(path).toStdString()) : QByteArray();
}
