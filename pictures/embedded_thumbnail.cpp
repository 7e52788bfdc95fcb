#include "pictures/embedded_thumbnail.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>

QByteArray embedded_thumbnail(const QImage& picture)
{
    if (picture.isNull() || std::max(picture.width(), picture.height()) <= embedded_thumbnail_side)
        return {};
    QImage source = picture;
    // A whole photo is first thinned to four times the thumbnail without smoothing, so that the
    // smooth scale reads a few hundred thousand pixels rather than millions.
    constexpr int thinned = 4 * embedded_thumbnail_side;
    if (std::max(source.width(), source.height()) > 2 * thinned)
        source = source.scaled(thinned, thinned, Qt::KeepAspectRatio, Qt::FastTransformation);
    const QImage scaled = source.scaled(embedded_thumbnail_side, embedded_thumbnail_side, Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    // The pixels alone, without the picture's profile or texts, which the writer would write
    // into the thumbnail too.
    const QImage small = QImage(scaled.constBits(), scaled.width(), scaled.height(), scaled.bytesPerLine(),
                                QImage::Format_RGB32)
                             .copy();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(small))
        return {};
    return bytes;
}
