#include "pictures/jpeg_decoder.h"

#include "pictures/jpeg_errors.h"
#include "pictures/jpeg_file_source.h"

#include <QFile>
#include <QImageReader>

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

// Everything the decode holds, on the heap: nothing that setjmp returns into lives in registers.
struct decode_state {
    jpeg_decompress_struct info{};
    // An error jumps back to the decode, which hands the file to the image readers.
    jpeg_error_trap trap{};
    std::FILE* file = nullptr;
    jpeg_file_source source;
    bool created = false;
    QImage image;

    ~decode_state()
    {
        if (created)
            jpeg_destroy_decompress(&info);
        if (file)
            std::fclose(file);
    }
};

// QImage::Format_RGB32 is 0xffRRGGBB in native order.
constexpr J_COLOR_SPACE rgb32_order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

jpeg_outcome run(decode_state& s, QSize at_least, const std::function<bool()>& wanted)
{
    if (setjmp(s.trap.back))
        return jpeg_outcome::not_handled;
    jpeg_create_decompress(&s.info);
    s.created = true;
    // The library's own buffers stay within the limit the image readers keep; past it the
    // decode fails and the readers give their refusal.
    s.info.mem->max_memory_to_use = static_cast<long>(QImageReader::allocationLimit()) * 1024 * 1024;
    read_jpeg_from(s.info, s.source, s.file);
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK)
        return jpeg_outcome::not_handled;
    if (s.info.jpeg_color_space != JCS_YCbCr && s.info.jpeg_color_space != JCS_GRAYSCALE &&
        s.info.jpeg_color_space != JCS_RGB)
        return jpeg_outcome::not_handled;
    const QSize stored(static_cast<int>(s.info.image_width), static_cast<int>(s.info.image_height));
    s.info.scale_num = static_cast<unsigned>(jpeg_scale_eighths(stored, at_least));
    s.info.scale_denom = 8;
    s.info.out_color_space = rgb32_order;
    jpeg_calc_output_dimensions(&s.info);
    const qint64 bytes = qint64(s.info.output_width) * s.info.output_height * 4;
    if (QImageReader::allocationLimit() > 0 && bytes > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return jpeg_outcome::too_large;
    if (!wanted())
        return jpeg_outcome::stopped;
    s.image = QImage(static_cast<int>(s.info.output_width), static_cast<int>(s.info.output_height), QImage::Format_RGB32);
    if (s.image.isNull())
        return jpeg_outcome::too_large;
    jpeg_start_decompress(&s.info);
    JSAMPROW rows[jpeg_band_rows];
    while (s.info.output_scanline < s.info.output_height) {
        if (!wanted())
            return jpeg_outcome::stopped;
        const JDIMENSION first = s.info.output_scanline;
        const JDIMENSION band = std::min<JDIMENSION>(jpeg_band_rows, s.info.output_height - first);
        for (JDIMENSION i = 0; i < band; ++i)
            rows[i] = s.image.scanLine(static_cast<int>(first + i));
        // The library hands back at most a few rows a call; the band is done when they are in.
        while (s.info.output_scanline < first + band)
            if (jpeg_read_scanlines(&s.info, rows + (s.info.output_scanline - first), first + band - s.info.output_scanline) == 0)
                return jpeg_outcome::not_handled;
    }
    jpeg_finish_decompress(&s.info);
    return s.trap.warned ? jpeg_outcome::not_handled : jpeg_outcome::decoded;
}

}  // namespace

jpeg_decode decode_jpeg(const QString& path, QSize at_least, const std::function<bool()>& wanted)
{
    auto state = std::make_unique<decode_state>();
    catch_jpeg_errors(state->info, state->trap);
    state->file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!state->file)
        return {};
    const jpeg_outcome outcome = run(*state, at_least, wanted);
    if (outcome != jpeg_outcome::decoded)
        return {outcome, {}};
    return {outcome, std::move(state->image)};
}
