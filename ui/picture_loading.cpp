/*
 * Turns a picture file, or an image already decoded, into a QImage sized for a box in logical
 * pixels and tagged with the screen's pixel ratio. The file loaders take the stored size from the
 * header, work out the target in device pixels and only then decode. A failure comes back as a
 * null image with the reason as text. No state is kept between calls: each load has its own
 * reader, and picture_service runs load_fitted on its worker thread.
 */
#include "ui/picture_loading.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

// Takes the full box height first and falls back to the full width when that is too wide: 400 x
// 200 in a 100 x 100 box gives w = 200, so the result is 100 x 50. Smaller pictures are enlarged.
// Fractions are cut off, so 1000 x 2 in that box has h = 0.2 and returns an empty size, which
// callers must check. H must not be zero.
QSize fit_size(double W, double H, double BW, double BH)
{
    const double r = W / H;
    double h = BH;
    double w = r * BH;
    if (w > BW) {
        h = BW / r;
        w = BW;
    }
    return {static_cast<int>(w), static_cast<int>(h)};
}

namespace {

shown_picture refused(const QString& why)
{
    return {QImage(), why};
}

QSize device_pixels(QSize logical, qreal ratio)
{
    return {static_cast<int>(std::lround(logical.width() * ratio)),
            static_cast<int>(std::lround(logical.height() * ratio))};
}

QString too_thin(QSize stored)
{
    return QStringLiteral("a %1 x %2 picture is too thin to show in this box")
        .arg(stored.width())
        .arg(stored.height());
}

// Opens a reader on a regular file and reads the stored size from the header.
QString open_reader(QImageReader& reader, const QString& path, QSize& stored)
{
    if (path.isEmpty())
        return QStringLiteral("the picture path is empty");
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    reader.setFileName(path);
    // Orientation metadata is not applied, so the decoded image keeps the width and height order
    // of the size read here.
    reader.setAutoTransform(false);
    stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return QStringLiteral("it is not a picture that can be read (%1)").arg(reader.errorString());
    return {};
}

shown_picture read_at(QImageReader& reader, QSize stored, QSize pixels, qreal ratio)
{
    // The JPEG decoder reduces by whole factors of 2 to 8; below a factor of 2 it decodes at
    // full size and its own scaler is slower than QImage's, so only ask it for real reductions.
    const bool reduces = stored.width() / std::max(1, pixels.width()) >= 2 && stored.height() / std::max(1, pixels.height()) >= 2;
    if (reduces && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(pixels);
    QImage image = reader.read();
    if (image.isNull())
        return refused(QStringLiteral("it cannot be decoded (%1)").arg(reader.errorString()));
    // A handler may round its scaled size; the box wants the exact one.
    if (image.size() != pixels)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Set last, so that it holds whichever way the image was scaled: at ratio 2, 1600 x 1200
    // pixels cover 800 x 600 logical ones.
    image.setDevicePixelRatio(ratio);
    return {image, {}};
}

}  // namespace

shown_picture load_fitted(const QString& path, QSizeF box, qreal device_pixel_ratio)
{
    QImageReader reader;
    QSize stored;
    // An empty string from open_reader means success.
    if (QString why = open_reader(reader, path, stored); !why.isEmpty())
        return refused(why);
    const QSize fitted = fit_size(stored.width(), stored.height(), box.width(), box.height());
    if (fitted.isEmpty())
        return refused(too_thin(stored));
    return read_at(reader, stored, device_pixels(fitted, device_pixel_ratio), device_pixel_ratio);
}

// Skips fit_size, so the picture takes exactly the given size even if that distorts it.
shown_picture load_stretched(const QString& path, QSize size, qreal device_pixel_ratio)
{
    QImageReader reader;
    QSize stored;
    if (QString why = open_reader(reader, path, stored); !why.isEmpty())
        return refused(why);
    return read_at(reader, stored, device_pixels(size, device_pixel_ratio), device_pixel_ratio);
}

shown_picture fit_decoded(const QImage& picture, QSizeF box, qreal device_pixel_ratio)
{
    if (picture.isNull())
        return refused(QStringLiteral("there is no picture"));
    const QSize fitted = fit_size(picture.width(), picture.height(), box.width(), box.height());
    if (fitted.isEmpty())
        return refused(too_thin(picture.size()));
    QImage image = picture.scaled(device_pixels(fitted, device_pixel_ratio), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
    image.setDevicePixelRatio(device_pixel_ratio);
    return {image, {}};
}
