#include "pictures/picture_decoders.h"

#include "pictures/image_reader_decodes.h"
#include "pictures/jpeg_decoder.h"
#include "pictures/library_decodes.h"
#include "pictures/picture_turning.h"

#include <QImageReader>

#include <climits>

namespace {

// JPEG: libjpeg-turbo, which scales by M/8 while decoding, decodes a part's rows and columns
// only, and stops between bands. What it does not take cleanly (CMYK, damaged, a warning on
// the way) goes to the image readers, which say why or read what they can.

stored_size jpeg_size(const QString& path, picture_format format)
{
    const QSize size = jpeg_stored_size(path);
    if (size.isValid() && !size.isEmpty())
        return {size, {}};
    return reader_stored_size(path, format);
}

picture_decode jpeg_fitted(const QString& path, picture_format format, QSize stored, QSize pixels,
                           const still_wanted& wanted)
{
    jpeg_decode jpeg = decode_jpeg(path, pixels, wanted);
    switch (jpeg.outcome) {
    case jpeg_outcome::decoded: return picture_decode::of(std::move(jpeg.image));
    case jpeg_outcome::stopped: return picture_decode::stopped();
    case jpeg_outcome::too_large: return picture_decode::refused(too_large_problem());
    case jpeg_outcome::outside:
    case jpeg_outcome::not_handled: break;
    }
    return reader_fitted(path, format, stored, pixels, wanted);
}

picture_decode jpeg_region(const QString& path, picture_format format, QRect area, QSize pixels,
                           const still_wanted& wanted)
{
    jpeg_decode jpeg = decode_jpeg(path, pixels, wanted, area);
    switch (jpeg.outcome) {
    case jpeg_outcome::decoded: return picture_decode::of(std::move(jpeg.image));
    case jpeg_outcome::stopped: return picture_decode::stopped();
    case jpeg_outcome::too_large: return picture_decode::refused(too_large_problem());
    case jpeg_outcome::outside:
        return picture_decode::refused(QStringLiteral("the part asked for lies outside the picture"));
    case jpeg_outcome::not_handled: break;
    }
    return reader_region(path, format, area, wanted);
}

// Decoded into a buffer of this thread's pool; a picture stored on its side is turned into a
// second one, the first going back to the pool at once.
picture_decode jpeg_upright(const QString& path, picture_format format, const still_wanted& wanted)
{
    jpeg_decode jpeg = decode_jpeg(path, QSize(INT_MAX, INT_MAX), wanted);
    switch (jpeg.outcome) {
    case jpeg_outcome::stopped: return picture_decode::stopped();
    case jpeg_outcome::too_large: return picture_decode::refused(too_large_problem());
    case jpeg_outcome::decoded: {
        QImageReader header(path);
        header.setFormat("jpeg");
        const QImageIOHandler::Transformations turn = header.transformation();
        forget_reader_message();
        QImage upright = turned_upright(jpeg.image, turn);
        jpeg.image = QImage();
        if (upright.isNull())
            return picture_decode::refused(too_large_problem());
        return picture_decode::of(std::move(upright));
    }
    case jpeg_outcome::outside:
    case jpeg_outcome::not_handled: break;
    }
    return reader_upright(path, format, wanted);
}

// A JPEG stored at 4:2:0 is held as its planes, a byte and a half a pixel; any other JPEG as
// three bytes a pixel.
full_size_picture jpeg_full_size(const QString& path, const still_wanted& wanted)
{
    jpeg_planes_decode planes = decode_jpeg_planes(path, wanted);
    if (planes.outcome == jpeg_outcome::decoded)
        return full_size_picture(std::move(planes.planes));
    if (planes.outcome != jpeg_outcome::not_handled)
        return {};
    jpeg_decode whole = decode_jpeg(path, QSize(INT_MAX, INT_MAX), wanted, {}, jpeg_pixels::rgb888);
    return whole.outcome == jpeg_outcome::decoded ? full_size_picture(std::move(whole.image)) : full_size_picture();
}

// Every other format: the image readers, told the format; a zoomed part is read with the
// part clipped, at the stored scale.
picture_decode reader_region_at(const QString& path, picture_format format, QRect area, QSize,
                                const still_wanted& wanted)
{
    return reader_region(path, format, area, wanted);
}

constexpr picture_decoder jpeg_decoder{picture_format::jpeg, jpeg_size, jpeg_fitted, jpeg_region, jpeg_upright,
                                       jpeg_full_size};

constexpr picture_decoder readers_for(picture_format format)
{
    return {format, reader_stored_size, reader_fitted, reader_region_at, reader_upright, nullptr};
}

// The table: one entry a format.
constexpr picture_decoder decoders[] = {
    readers_for(picture_format::unknown),
    jpeg_decoder,
    readers_for(picture_format::png),
    readers_for(picture_format::gif),
    readers_for(picture_format::bmp),
    readers_for(picture_format::webp),
    readers_for(picture_format::tiff),
    {picture_format::heif, heif_stored_size, heif_fitted, heif_region, heif_upright, heif_full_size},
    {picture_format::camera_raw, raw_stored_size, raw_fitted, raw_region, raw_upright, raw_full_size},
};

}  // namespace

const picture_decoder& decoder_for(picture_format format)
{
    for (const picture_decoder& d : decoders)
        if (d.format == format)
            return d;
    return decoders[0];
}

const picture_decoder& decoder_for_file(const QString& path)
{
    return decoder_for(format_of_file(path));
}

full_size_picture decode_full_size(const QString& path, const still_wanted& wanted)
{
    const picture_decoder& decoder = decoder_for_file(path);
    return decoder.full_size ? decoder.full_size(path, wanted) : full_size_picture();
}
