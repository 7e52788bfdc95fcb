/*
 * Reads HEIF and AVIF through libheif: a brand check on the first bytes, a header read for the
 * size, and a decode to eight-bit RGB or RGBA. Header read and decode both go through open_heif,
 * which leaves either a primary handle or a problem text. decode_heif then picks a thumbnail or
 * the primary picture, checks its size against the limit and hands the decoded buffer to a QImage.
 * The decoded image is released by hand until the QImage owns it; the other libheif objects sit in
 * unique_ptr holders.
 */
#include "pictures/heif_decoder.h"

#include <QFile>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// libheif's decoded planes (up to two bytes a sample before the conversion to eight bits)
// and the interleaved result lie in memory together while a picture is decoded.
constexpr int heif_bytes_per_pixel = 6;

struct context_release {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct handle_release {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct options_release {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using context_ptr = std::unique_ptr<heif_context, context_release>;
using handle_ptr = std::unique_ptr<heif_image_handle, handle_release>;
using options_ptr = std::unique_ptr<heif_decoding_options, options_release>;

void start_libheif()
{
    // When several threads arrive together, one runs heif_init and the others wait until it is
    // done.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// libheif's error in the few words a person reads in a refusal.
QString heif_problem(const heif_error& error)
{
    switch (error.code) {
    case heif_error_Ok: return {};
    case heif_error_Unsupported_filetype: return QStringLiteral("not a HEIF or AVIF picture");
    case heif_error_Unsupported_feature:
        if (error.subcode == heif_suberror_Unsupported_codec || error.subcode == heif_suberror_Unsupported_image_type)
            return QStringLiteral("HEIF with a codec this system lacks");
        return QStringLiteral("HEIF with a feature that cannot be read (%1)").arg(QString::fromUtf8(error.message));
    case heif_error_Memory_allocation_error:
        return QStringLiteral("larger than the memory a picture may take");
    case heif_error_Invalid_input:
        // libheif leaves out the items of a kind it does not know, so a picture coded with one
        // is missing where the file names its primary picture.
        if (error.subcode == heif_suberror_Nonexisting_item_referenced &&
            QByteArray(error.message).contains("pitm"))
            return QStringLiteral("HEIF with a codec this system lacks");
        return QStringLiteral("the HEIF data is damaged (%1)").arg(QString::fromUtf8(error.message));
    case heif_error_Decoder_plugin_error:
    default: return QStringLiteral("the HEIF data is damaged (%1)").arg(QString::fromUtf8(error.message));
    }
}

// Callers test problem before they touch primary, which is of no use after a failure. Members are
// destroyed in reverse order, so the handle goes before the context it came from.
struct opened_heif {
    context_ptr context;
    handle_ptr primary;
    QString problem;
};

opened_heif open_heif(const QString& path)
{
    start_libheif();
    opened_heif opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context) {
        opened.problem = QStringLiteral("larger than the memory a picture may take");
        return opened;
    }
    const QByteArray name = QFile::encodeName(path);
    heif_error error = heif_context_read_from_file(opened.context.get(), name.constData(), nullptr);
    if (error.code != heif_error_Ok) {
        opened.problem = heif_problem(error);
        return opened;
    }
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(opened.context.get(), &primary);
    // Taken over before the error is looked at, so that a handle is released on either path.
    opened.primary.reset(primary);
    if (error.code != heif_error_Ok)
        opened.problem = heif_problem(error);
    return opened;
}

QSize handle_size(const heif_image_handle* handle)
{
    return {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)};
}

bool covers(QSize size, QSize at_least)
{
    return size.width() >= at_least.width() && size.height() >= at_least.height();
}

// The smallest embedded thumbnail that covers at_least and has the picture's shape, if any.
handle_ptr covering_thumbnail(const heif_image_handle* primary, QSize at_least)
{
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    // A count above 16 is treated like none, which bounds the list below; the empty result makes
    // decode_heif take the primary picture.
    if (count <= 0 || count > 16)
        return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    const QSize whole = handle_size(primary);
    handle_ptr best;
    for (const heif_item_id id : ids) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &thumbnail).code != heif_error_Ok)
            continue;
        handle_ptr held(thumbnail);
        const QSize size = handle_size(thumbnail);
        // A thumbnail turned another way than its picture, or cut to another shape, is not it.
        const bool same_shape = size.width() > 0 && size.height() > 0 &&
                                std::abs(double(size.width()) / size.height() - double(whole.width()) / whole.height()) < 0.02;
        // With a 4032 x 3024 picture (ratio 1.333), a 320 x 240 thumbnail has the same ratio and
        // passes the shape test, while a 240 x 320 one (0.75) is off by 0.583 and is skipped. If
        // at_least is 256 x 256, the first is skipped as well, being only 240 high.
        if (!same_shape || !covers(size, at_least))
            continue;
        // The shapes agree closely by now, so comparing widths is enough to find the smallest; on
        // equal widths the earlier one stays.
        if (!best || size.width() < heif_image_handle_get_width(best.get()))
            best = std::move(held);
    }
    return best;
}

}  // namespace

bool starts_as_heif(const QByteArray& first_bytes)
{
    // Sixteen bytes hold the box size, its type, the major brand and the minor version, so the
    // fixed reads below stay inside the array.
    if (first_bytes.size() < 16 || first_bytes.mid(4, 4) != "ftyp")
        return false;
    // The box size is big-endian: 00 00 00 18 gives 24, so with that many bytes passed in, brands
    // are looked for at 8, 16 and 20, stepping over the minor version at 12.
    const auto box = static_cast<qsizetype>((uchar(first_bytes[0]) << 24) | (uchar(first_bytes[1]) << 16) |
                                            (uchar(first_bytes[2]) << 8) | uchar(first_bytes[3]));
    const qsizetype end = std::min(box, first_bytes.size());
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"};
    // The major brand at 8, then the compatible brands from 16 on, four bytes each.
    for (qsizetype at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)
        for (const char* brand : brands)
            if (first_bytes.mid(at, 4) == brand)
                return true;
    return false;
}

format_header read_heif_header(const QString& path)
{
    const opened_heif opened = open_heif(path);
    if (!opened.problem.isEmpty())
        return {{}, opened.problem};
    return {handle_size(opened.primary.get()), {}};
}

format_decode decode_heif(const QString& path, QSize at_least, const decode_wanted& wanted)
{
    if (!wanted())
        return {{}, {}, true};
    const opened_heif opened = open_heif(path);
    if (!opened.problem.isEmpty())
        return {{}, opened.problem};
    const QSize size = handle_size(opened.primary.get());
    // Tested before covering_thumbnail, which divides by the height.
    if (size.isEmpty())
        return {{}, QStringLiteral("the HEIF data is damaged (the picture has no size)")};
    const handle_ptr thumbnail = covering_thumbnail(opened.primary.get(), at_least);
    const heif_image_handle* chosen = thumbnail ? thumbnail.get() : opened.primary.get();
    // The limit applies to the image chosen, so a picture too large itself can still be shown from
    // its thumbnail. At 6 bytes a pixel, 12000 x 9000 counts as 648,000,000 bytes, which fits in
    // 1024 MB (1,073,741,824).
    if (!within_decode_limit(handle_size(chosen), heif_bytes_per_pixel))
        return {{}, over_limit_problem(handle_size(chosen))};
    if (!wanted())
        return {{}, {}, true};
    // Decides both the layout asked of libheif and the QImage format below; the two must agree, on
    // four bytes a pixel or on three.
    const bool alpha = heif_image_handle_has_alpha_channel(chosen);
    const options_ptr options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(chosen, &decoded, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               options.get());
    if (error.code != heif_error_Ok) {
        heif_image_release(decoded);
        return {{}, heif_problem(error)};
    }
    // Rows may be padded, so the stride libheif reports goes on to the QImage instead of one
    // worked out from the width.
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0) {
        heif_image_release(decoded);
        return {{}, QStringLiteral("the HEIF data is damaged (no picture came out)")};
    }
    // The image keeps libheif's own buffer, released with its last copy: no copy of the pixels.
    QImage image(const_cast<uchar*>(plane), width, height, stride,
                 alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
                 [](void* held) { heif_image_release(static_cast<heif_image*>(held)); }, decoded);
    // Returning here destroys image, whose cleanup function releases the decoded buffer; releasing
    // it by hand as above would free it twice.
    if (!wanted())
        return {{}, {}, true};
    return {std::move(image), {}};
}
