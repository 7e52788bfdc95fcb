#include "pictures/jpeg_decoder.h"

#include "pictures/buffer_pool.h"
#include "pictures/jpeg_errors.h"
#include "pictures/jpeg_file_source.h"
#include "pictures/jpeg_rgb32.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <memory>

int jpeg_scale_eighths(QSize stored, QSize at_least)
{
    // libjpeg rounds a scaled side up: ceil(side * M / 8).
    const auto scaled = [](int side, int m) { return (static_cast<long long>(side) * m + 7) / 8; };
    for (int m = 1; m < 8; ++m)
        if (scaled(stored.width(), m) >= at_least.width() && scaled(stored.height(), m) >= at_least.height())
            return m;
    return 8;
}

namespace {

// Rows above a part are passed over this many at a time, asking between two lots.
constexpr JDIMENSION skip_band_rows = 8 * jpeg_band_rows;

// Everything the decode holds, on the heap: nothing that setjmp returns into lives in registers.
struct decode_state {
    jpeg_decompress_struct info{};
    // An error jumps back to the decode, which hands the file to the image readers.
    jpeg_error_trap trap{};
    std::FILE* file = nullptr;
    jpeg_file_source source;
    // A JPEG held in memory (a camera RAW's preview) is read from there instead of a file.
    QByteArray bytes;
    bool created = false;
    pooled_buffer rows;
    QImage image;

    ~decode_state()
    {
        if (created)
            jpeg_destroy_decompress(&info);
        if (file)
            std::fclose(file);
    }
};

bool starts_as_jpeg(std::FILE* file)
{
    unsigned char magic[3] = {};
    const bool jpeg = std::fread(magic, 1, 3, file) == 3 && magic[0] == 0xff && magic[1] == 0xd8 && magic[2] == 0xff;
    std::rewind(file);
    return jpeg;
}

// The part at M/8, in the decoder's output pixels: its corners rounded outwards, within the
// picture. A part whose corners lie on multiples of 8 (whole blocks) maps exactly.
QRect scaled_part(QRect area, int m, QSize output)
{
    const auto down = [m](int v) { return static_cast<int>(static_cast<long long>(v) * m / 8); };
    const auto up = [m](int v) { return static_cast<int>((static_cast<long long>(v) * m + 7) / 8); };
    const int left = down(area.x()), top = down(area.y());
    const int right = std::min(up(area.x() + area.width()), output.width());
    const int bottom = std::min(up(area.y() + area.height()), output.height());
    return QRect(left, top, right - left, bottom - top);
}

qint64 limit_bytes()
{
    return qint64(QImageReader::allocationLimit()) * 1024 * 1024;
}

// The decode opened on the file at path; nothing when it cannot be read or is no JPEG.
std::unique_ptr<decode_state> open_jpeg(const QString& path)
{
    auto state = std::make_unique<decode_state>();
    catch_jpeg_errors(state->info, state->trap);
    state->file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!state->file || !starts_as_jpeg(state->file))
        return nullptr;
    return state;
}

// Reads the file's header; called after the setjmp that the library's errors return to.
bool read_header(decode_state& s)
{
    jpeg_create_decompress(&s.info);
    s.created = true;
    // The library's own buffers (a progressive picture's coefficients, for one) stay within the
    // limit the image readers keep; past it the decode fails and the readers give their refusal.
    if (limit_bytes() > 0)
        s.info.mem->max_memory_to_use = static_cast<long>(limit_bytes());
    if (s.file)
        read_jpeg_from(s.info, s.source, s.file);
    else
        jpeg_mem_src(&s.info, reinterpret_cast<const unsigned char*>(s.bytes.constData()),
                     static_cast<unsigned long>(s.bytes.size()));
    return jpeg_read_header(&s.info, TRUE) == JPEG_HEADER_OK;
}

// The buffer the decode writes into, once the decode is known to be within the readers' limit
// and still wanted: this worker's buffer of the last picture of about this size, memory already
// in place. decoded: taken.
jpeg_outcome take_rows(decode_state& s, qint64 bytes, const std::function<bool()>& wanted)
{
    if (limit_bytes() > 0 && bytes > limit_bytes())
        return jpeg_outcome::too_large;
    if (!wanted())
        return jpeg_outcome::stopped;
    s.rows = buffer_pool::of_this_thread().take(static_cast<std::size_t>(bytes));
    return s.rows ? jpeg_outcome::decoded : jpeg_outcome::too_large;
}

jpeg_outcome run(decode_state& s, QRect area, QSize at_least, const std::function<bool()>& wanted, jpeg_pixels pixels,
                 int& eighths)
{
    if (setjmp(s.trap.back) || !read_header(s))
        return jpeg_outcome::not_handled;
    // Four-channel JPEGs have no conversion to the screen's colours in the decoder.
    if (s.info.jpeg_color_space != JCS_YCbCr && s.info.jpeg_color_space != JCS_GRAYSCALE &&
        s.info.jpeg_color_space != JCS_RGB)
        return jpeg_outcome::not_handled;
    const QRect whole(0, 0, static_cast<int>(s.info.image_width), static_cast<int>(s.info.image_height));
    if (area.isEmpty())
        area = whole;
    else if (!whole.contains(area))
        return jpeg_outcome::outside;
    eighths = jpeg_scale_eighths(area.size(), at_least);
    s.info.scale_num = static_cast<unsigned>(eighths);
    s.info.scale_denom = 8;
    const bool packed = pixels == jpeg_pixels::rgb888;
    const int bytes_per_pixel = packed ? 3 : 4;
    s.info.out_color_space = packed ? JCS_EXT_RGB : jpeg_rgb32_order;
    jpeg_calc_output_dimensions(&s.info);
    const QSize output(static_cast<int>(s.info.output_width), static_cast<int>(s.info.output_height));
    const QRect part = scaled_part(area, eighths, output);
    // Decoding only the part's columns smooths the colours at their edges, and rounds them
    // differently throughout, from the whole picture's: at full scale, where a zoomed view is
    // also cut from the picture decoded whole, the rows are decoded across the whole width so
    // that both show the same pixels.
    const bool cropped = part.width() < output.width() && eighths < 8;
    // A cropped row starts at the block boundary at or before the part: room for that many
    // columns more.
#if JPEG_LIB_VERSION >= 70
    const int block = s.info.max_h_samp_factor * s.info.min_DCT_h_scaled_size;
#else
    const int block = s.info.max_h_samp_factor * s.info.min_DCT_scaled_size;
#endif
    // Rows start on four bytes, as an image's rows must.
    const qsizetype stride =
        (static_cast<qsizetype>(cropped ? part.width() + block : output.width()) * bytes_per_pixel + 3) & ~qsizetype(3);
    if (const jpeg_outcome taken = take_rows(s, qint64(stride) * part.height(), wanted); taken != jpeg_outcome::decoded)
        return taken;
    jpeg_start_decompress(&s.info);
    JDIMENSION first_column = 0;
    if (cropped) {
        JDIMENSION columns = static_cast<JDIMENSION>(part.width());
        first_column = static_cast<JDIMENSION>(part.x());
        jpeg_crop_scanline(&s.info, &first_column, &columns);
    }
    for (JDIMENSION skipped = 0; skipped < static_cast<JDIMENSION>(part.y());) {
        if (!wanted())
            return jpeg_outcome::stopped;
        const JDIMENSION lot = std::min<JDIMENSION>(skip_band_rows, static_cast<JDIMENSION>(part.y()) - skipped);
        const JDIMENSION done = jpeg_skip_scanlines(&s.info, lot);
        if (done == 0)
            return jpeg_outcome::not_handled;
        skipped += done;
    }
    const JDIMENSION last = static_cast<JDIMENSION>(part.y() + part.height());
    JSAMPROW rows[jpeg_band_rows];
    while (s.info.output_scanline < last) {
        if (!wanted())
            return jpeg_outcome::stopped;
        const JDIMENSION first = s.info.output_scanline;
        const JDIMENSION band = std::min<JDIMENSION>(jpeg_band_rows, last - first);
        for (JDIMENSION i = 0; i < band; ++i)
            rows[i] = s.rows.data() + static_cast<qsizetype>(first - static_cast<JDIMENSION>(part.y()) + i) * stride;
        // The library hands back at most a few rows a call; the band is done when they are in.
        while (s.info.output_scanline < first + band)
            if (jpeg_read_scanlines(&s.info, rows + (s.info.output_scanline - first), first + band - s.info.output_scanline) == 0)
                return jpeg_outcome::not_handled;
    }
    if (s.info.output_scanline < s.info.output_height)
        jpeg_abort_decompress(&s.info);
    else
        jpeg_finish_decompress(&s.info);
    if (s.trap.warned)
        return jpeg_outcome::not_handled;
    uchar* start = s.rows.data() + static_cast<qsizetype>(part.x() - static_cast<int>(first_column)) * bytes_per_pixel;
    // The image owns the buffer from here: it goes back to the pool when the last copy is gone.
    s.image = std::move(s.rows).into_image(start, part.width(), part.height(), stride,
                                              packed ? QImage::Format_RGB888 : QImage::Format_RGB32);
    return jpeg_outcome::decoded;
}

jpeg_outcome run_planes(decode_state& s, const std::function<bool()>& wanted, jpeg_planes& planes)
{
    if (setjmp(s.trap.back) || !read_header(s))
        return jpeg_outcome::not_handled;
    const jpeg_component_info* c = s.info.comp_info;
    const bool four_two_zero = s.info.jpeg_color_space == JCS_YCbCr && s.info.num_components == 3 &&
                               c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 &&
                               c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
    // The library upsamples a colour plane of two samples or fewer across without smoothing;
    // the cut (full_size_picture) smooths always.
    if (!four_two_zero || s.info.image_width < 5)
        return jpeg_outcome::not_handled;
    s.info.raw_data_out = TRUE;
    const int width = static_cast<int>(s.info.image_width);
    const int height = static_cast<int>(s.info.image_height);
    // Whole 16 x 16 units of brightness (8 x 8 of colour), as the library hands them out.
    const qsizetype luma_stride = (qsizetype(width) + 15) / 16 * 16;
    const qsizetype luma_rows = (qsizetype(height) + 15) / 16 * 16;
    const qsizetype colour_stride = luma_stride / 2;
    const qsizetype colour_rows = luma_rows / 2;
    const qint64 bytes = qint64(luma_stride) * luma_rows + 2 * qint64(colour_stride) * colour_rows;
    if (const jpeg_outcome taken = take_rows(s, bytes, wanted); taken != jpeg_outcome::decoded)
        return taken;
    uchar* luma = s.rows.data();
    uchar* cb = luma + luma_stride * luma_rows;
    uchar* cr = cb + colour_stride * colour_rows;
    jpeg_start_decompress(&s.info);
    JSAMPROW luma_band[16], cb_band[8], cr_band[8];
    JSAMPARRAY band[3] = {luma_band, cb_band, cr_band};
    while (s.info.output_scanline < s.info.output_height) {
        if (!wanted())
            return jpeg_outcome::stopped;
        const qsizetype first = s.info.output_scanline;
        for (int i = 0; i < 16; ++i)
            luma_band[i] = luma + (first + i) * luma_stride;
        for (int i = 0; i < 8; ++i) {
            cb_band[i] = cb + (first / 2 + i) * colour_stride;
            cr_band[i] = cr + (first / 2 + i) * colour_stride;
        }
        if (jpeg_read_raw_data(&s.info, band, 16) == 0)
            return jpeg_outcome::not_handled;
    }
    jpeg_finish_decompress(&s.info);
    if (s.trap.warned)
        return jpeg_outcome::not_handled;
    planes.size = QSize(width, height);
    planes.colour_size = QSize((width + 1) / 2, (height + 1) / 2);
    planes.luma = luma;
    planes.cb = cb;
    planes.cr = cr;
    planes.luma_stride = luma_stride;
    planes.colour_stride = colour_stride;
    planes.buffer = std::move(s.rows);
    return jpeg_outcome::decoded;
}

}  // namespace

jpeg_decode decode_jpeg_bytes(const QByteArray& bytes, QSize at_least, const std::function<bool()>& wanted)
{
    const bool jpeg = bytes.size() > 3 && uchar(bytes[0]) == 0xff && uchar(bytes[1]) == 0xd8 && uchar(bytes[2]) == 0xff;
    if (!jpeg)
        return {};
    auto state = std::make_unique<decode_state>();
    catch_jpeg_errors(state->info, state->trap);
    state->bytes = bytes;
    int eighths = 8;
    const jpeg_outcome outcome = run(*state, {}, at_least, wanted, jpeg_pixels::rgb32, eighths);
    if (outcome != jpeg_outcome::decoded)
        return {outcome, {}, eighths};
    return {outcome, std::move(state->image), eighths};
}

jpeg_planes_decode decode_jpeg_planes(const QString& path, const std::function<bool()>& wanted)
{
    const std::unique_ptr<decode_state> state = open_jpeg(path);
    if (!state)
        return {};
    auto planes = std::make_shared<jpeg_planes>();
    const jpeg_outcome outcome = run_planes(*state, wanted, *planes);
    if (outcome != jpeg_outcome::decoded)
        return {outcome, nullptr};
    return {outcome, std::move(planes)};
}

jpeg_decode decode_jpeg(const QString& path, QSize at_least, const std::function<bool()>& wanted, QRect area,
                        jpeg_pixels pixels)
{
    const std::unique_ptr<decode_state> state = open_jpeg(path);
    if (!state)
        return {};
    int eighths = 8;
    const jpeg_outcome outcome = run(*state, area, at_least, wanted, pixels, eighths);
    if (outcome != jpeg_outcome::decoded)
        return {outcome, {}, eighths};
    return {outcome, std::move(state->image), eighths};
}
