/*
 * Turns a picture file, or an image already in memory, into one scaled for a box or a size and
 * marked with the device pixel ratio. The file loaders share decode_at and differ in the callable
 * that works out the target pixels from the stored size, or returns a reason to refuse. A refusal
 * comes back as a shown_picture with its problem set, while an empty optional means that the
 * picture is no longer wanted.
 */
#include "pictures/picture_loading.h"

#include "pictures/picture_decoders.h"

#include <QFileInfo>

#include <cmath>

// W, H and r are divisors here, so the picture's sides must be above zero. 400 x 200 into 100 x
// 100: r is 2, the full height would make it 200 wide, so the width becomes 100 and the height 50.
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

// Rounds to the nearest pixel, where fit_size truncates: 101 x 51 at a ratio of 1.5 gives 152 x
// 77.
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

// Why the path names no file a decoder can read; empty when it names a regular file.
QString file_problem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("the picture path is empty");
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (!info.isReadable())
        return QStringLiteral("the file cannot be read");
    return {};
}

// The picture at path decoded by its decoder to the device pixels `at` of a size that
// `pixels_for` makes of its stored size, scaled smoothly to exactly that size where the
// decoder gave another. Nothing once it is no longer wanted.
template <typename pixels_for_stored>
std::optional<shown_picture> decode_at(const QString& path, qreal ratio, const still_wanted& wanted,
                                       pixels_for_stored pixels_for)
{
    // A message kept from an earlier read on this thread would otherwise be reported by
    // reading_problem as the reason for this one.
    forget_reader_message();
    QString why = file_problem(path);
    const picture_format format = why.isEmpty() ? format_of_file(path) : picture_format::unknown;
    const picture_decoder& decoder = decoder_for(format);
    stored_size stored;
    if (why.isEmpty()) {
        stored = decoder.read_size(path, format);
        if (!stored.ok())
            why = QStringLiteral("it is not a picture that can be read (%1)").arg(stored.problem);
    }
    if (!why.isEmpty()) {
        // A problem with a picture that nobody waits for any more is dropped rather than reported.
        if (!wanted())
            return std::nullopt;
        return refused(why);
    }
    QSize pixels;
    if (QString thin = pixels_for(stored.size, pixels); !thin.isEmpty())
        return refused(thin);
    picture_decode decoded = decoder.fitted(path, format, stored.size, pixels, wanted);
    switch (decoded.end) {
    case picture_decode::ending::stopped: return std::nullopt;
    case picture_decode::ending::refused: return refused(decoded.problem);
    case picture_decode::ending::decoded: break;
    }
    QImage image = std::move(decoded.image);
    // A decoder may round its scaled size; the box wants the exact one.
    if (image.size() != pixels) {
        // The scaling cannot be interrupted, so this is the last chance to give up before it.
        if (!wanted())
            return std::nullopt;
        image = smoothly_scaled(image, pixels);
    }
    // The ratio leaves the pixels alone and sets the logical size: 300 pixels at 1.5 show as 200.
    image.setDevicePixelRatio(ratio);
    return shown_picture{image, {}};
}

bool always_wanted()
{
    return true;
}

}  // namespace

std::optional<shown_picture> load_fitted_unless_stopped(const QString& path, QSizeF box, qreal device_pixel_ratio,
                                                        const still_wanted& wanted)
{
    return decode_at(path, device_pixel_ratio, wanted, [&](QSize stored, QSize& pixels) {
        const QSize fitted = fit_size(stored.width(), stored.height(), box.width(), box.height());
        // A side can truncate to 0: 1 x 5000 into 100 x 100 would be 0.02 wide.
        if (fitted.isEmpty())
            return too_thin(stored);
        pixels = device_pixels(fitted, device_pixel_ratio);
        return QString();
    });
}

shown_picture load_fitted(const QString& path, QSizeF box, qreal device_pixel_ratio)
{
    // The optional may be dereferenced because a decode gives nothing only once `wanted` says no,
    // which always_wanted never does.
    return *load_fitted_unless_stopped(path, box, device_pixel_ratio, always_wanted);
}

shown_picture load_stretched(const QString& path, QSize size, qreal device_pixel_ratio)
{
    return *decode_at(path, device_pixel_ratio, always_wanted, [&](QSize, QSize& pixels) {
        pixels = device_pixels(size, device_pixel_ratio);
        return QString();
    });
}

shown_picture fit_decoded(const QImage& picture, QSizeF box, qreal device_pixel_ratio)
{
    // A null image is 0 x 0, which fit_size would divide by.
    if (picture.isNull())
        return refused(QStringLiteral("there is no picture"));
    const QSize fitted = fit_size(picture.width(), picture.height(), box.width(), box.height());
    if (fitted.isEmpty())
        return refused(too_thin(picture.size()));
    QImage image = smoothly_scaled(picture, device_pixels(fitted, device_pixel_ratio));
    image.setDevicePixelRatio(device_pixel_ratio);
    return {image, {}};
}
