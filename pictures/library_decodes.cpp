/*
 * Fits the HEIF and RAW decoders, which share one call shape, to the signatures the table of
 * decoders expects. The helpers take the library's decode or header function as a pointer, so each
 * public function only picks the library and how much of the picture it wants. Parameters the
 * libraries have no use for, such as the format and the stored size, are left unnamed.
 */
#include "pictures/library_decodes.h"

#include "pictures/heif_decoder.h"
#include "pictures/raw_decoder.h"

#include <climits>

namespace {

using library_decode = format_decode (*)(const QString& path, QSize at_least, const decode_wanted& wanted);
using library_header = format_header (*)(const QString& path);

// Given as at_least where the picture's own size is wanted; no real picture reaches it, so no
// reduced decode could satisfy it.
const QSize whole_picture(INT_MAX, INT_MAX);

picture_decode as_decode(format_decode decoded)
{
    // Asked before ok(), so that a decode given up on the way is passed on as stopped and not as a
    // refusal.
    if (decoded.stopped)
        return picture_decode::stopped();
    if (!decoded.ok())
        return picture_decode::refused(decoded.problem);
    return picture_decode::of(std::move(decoded.image));
}

stored_size size_from(library_header header, const QString& path)
{
    const format_header read = header(path);
    // stored_size counts as read when its problem is empty, so a failed header has to bring a
    // text.
    return read.ok() ? stored_size{read.size, {}} : stored_size{{}, read.problem};
}

// The whole picture decoded at its own size, and the part cut from it: neither library decodes
// a part alone.
picture_decode region_from(library_decode decode, const QString& path, QRect area, const still_wanted& wanted)
{
    format_decode whole = decode(path, whole_picture, wanted);
    if (!whole.ok())
        return as_decode(std::move(whole));
    // QImage::copy would fill what lies beyond the edges with blank pixels instead of failing: in
    // a picture 4000 wide, a part 200 wide starting at 3900 is refused here.
    if (!whole.image.rect().contains(area))
        return picture_decode::refused(QStringLiteral("the part asked for lies outside the picture"));
    return picture_decode::of(whole.image.copy(area));
}

// Held as three bytes a pixel, as a JPEG that is not held as its planes.
full_size_picture full_size_from(library_decode decode, const QString& path, const still_wanted& wanted)
{
    format_decode whole = decode(path, whole_picture, wanted);
    // Stopped and refused both end as an empty picture; the reason is not carried further.
    if (!whole.ok())
        return {};
    // An image already packed is moved, which spares a second full-size buffer. At 4000 by 3000,
    // three bytes a pixel take 36 MB where four take 48.
    QImage packed = whole.image.format() == QImage::Format_RGB888 ? std::move(whole.image)
                                                                   : whole.image.convertToFormat(QImage::Format_RGB888);
    return full_size_picture(std::move(packed));
}

}  // namespace

stored_size heif_stored_size(const QString& path, picture_format)
{
    return size_from(read_heif_header, path);
}

picture_decode heif_fitted(const QString& path, picture_format, QSize, QSize pixels, const still_wanted& wanted)
{
    return as_decode(decode_heif(path, pixels, wanted));
}

// The size in pixels is ignored: the part comes back at the picture's own scale.
picture_decode heif_region(const QString& path, picture_format, QRect area, QSize, const still_wanted& wanted)
{
    return region_from(decode_heif, path, area, wanted);
}

picture_decode heif_upright(const QString& path, picture_format, const still_wanted& wanted)
{
    return as_decode(decode_heif(path, whole_picture, wanted));
}

full_size_picture heif_full_size(const QString& path, const still_wanted& wanted)
{
    return full_size_from(decode_heif, path, wanted);
}

stored_size raw_stored_size(const QString& path, picture_format)
{
    return size_from(read_raw_header, path);
}

picture_decode raw_fitted(const QString& path, picture_format, QSize, QSize pixels, const still_wanted& wanted)
{
    return as_decode(decode_raw(path, pixels, wanted));
}

// As for HEIF, each part asked for costs a decode of the whole picture.
picture_decode raw_region(const QString& path, picture_format, QRect area, QSize, const still_wanted& wanted)
{
    return region_from(decode_raw, path, area, wanted);
}

picture_decode raw_upright(const QString& path, picture_format, const still_wanted& wanted)
{
    return as_decode(decode_raw(path, whole_picture, wanted));
}

full_size_picture raw_full_size(const QString& path, const still_wanted& wanted)
{
    return full_size_from(decode_raw, path, wanted);
}
