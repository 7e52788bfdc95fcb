#include "pictures/picture_region.h"

#include "pictures/jpeg_decoder.h"

#include <QFile>
#include <QImageReader>

QSize stored_picture_size(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    forget_reader_message();
    return size.isValid() ? size : QSize();
}

std::optional<decoded_region> load_region_unless_stopped(const QString& path, QRect area, QSize pixels,
                                                         const still_wanted& wanted)
{
    if (area.isEmpty() || pixels.isEmpty())
        return decoded_region{QImage(), QStringLiteral("there is no part of the picture to show")};
    const jpeg_decode jpeg = decode_jpeg(path, pixels, wanted, area);
    switch (jpeg.outcome) {
    case jpeg_outcome::decoded: return decoded_region{smoothly_scaled(jpeg.image, pixels), {}};
    case jpeg_outcome::stopped: return std::nullopt;
    case jpeg_outcome::too_large: return decoded_region{QImage(), too_large_problem()};
    case jpeg_outcome::outside:
        return decoded_region{QImage(), QStringLiteral("the part asked for lies outside the picture")};
    case jpeg_outcome::not_handled: break;
    }
    stoppable_file file(path, wanted);
    if (!file.open(QIODevice::ReadOnly))
        return decoded_region{QImage(), QStringLiteral("the file cannot be read")};
    forget_reader_message();
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    reader.setClipRect(area);
    const QImage part = reader.read();
    if (!wanted())
        return std::nullopt;
    if (part.isNull())
        return decoded_region{QImage(), QStringLiteral("it cannot be decoded (%1)").arg(reading_problem(reader))};
    return decoded_region{smoothly_scaled(part, pixels), {}};
}

decoded_region load_region(const QString& path, QRect area, QSize pixels)
{
    return *load_region_unless_stopped(path, area, pixels, [] { return true; });
}
