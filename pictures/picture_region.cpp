#include "pictures/picture_region.h"

#include "pictures/jpeg_errors.h"
#include "pictures/picture_loading.h"
#include "pictures/zoom_rules.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace {

struct jpeg_reading {
    jpeg_decompress_struct info{};
    // An error jumps back to the read step that was running. The read steps keep no C++
    // object of their own, so the jump skips no destructor. Warnings about damaged data are
    // let be: the decoder fills what is missing, and the picture on show already told what is
    // wrong with the file.
    jpeg_error_trap failure{};
    std::FILE* file = nullptr;
};

bool read_header(jpeg_reading& r)
{
    if (setjmp(r.failure.back))
        return false;
    jpeg_read_header(&r.info, TRUE);
    return true;
}

// Decodes `height` rows from row y, `width` columns from column x, at 1/denominator, into
// rows (stride bytes apart, room for width + 32 pixels). The decoder starts the columns at
// the block boundary at or before x; where it started is put in first_column.
bool read_rows(jpeg_reading& r, int denominator, JDIMENSION x, JDIMENSION width, JDIMENSION y, JDIMENSION height,
               uchar* rows, qsizetype stride, JDIMENSION* first_column)
{
    if (setjmp(r.failure.back))
        return false;
    r.info.scale_num = 1;
    r.info.scale_denom = static_cast<unsigned>(denominator);
    r.info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&r.info);
    JDIMENSION column = x, columns = width;
    jpeg_crop_scanline(&r.info, &column, &columns);
    *first_column = column;
    if (y > 0)
        jpeg_skip_scanlines(&r.info, y);
    for (JDIMENSION row = 0; row < height;) {
        JSAMPROW line = rows + static_cast<qsizetype>(row) * stride;
        const JDIMENSION read = jpeg_read_scanlines(&r.info, &line, 1);
        if (read == 0)
            return false;
        row += read;
    }
    jpeg_abort_decompress(&r.info);
    return true;
}

bool starts_as_jpeg(std::FILE* file)
{
    unsigned char magic[2] = {};
    const bool jpeg = std::fread(magic, 1, 2, file) == 2 && magic[0] == 0xff && magic[1] == 0xd8;
    std::rewind(file);
    return jpeg;
}

enum class jpeg_outcome { decoded, failed, not_for_this_decoder };

jpeg_outcome decode_jpeg_region(const QString& path, QRect area, QSize pixels, decoded_region& out)
{
    jpeg_reading r;
    r.file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!r.file) {
        out.problem = QStringLiteral("the file cannot be read");
        return jpeg_outcome::failed;
    }
    if (!starts_as_jpeg(r.file)) {
        std::fclose(r.file);
        return jpeg_outcome::not_for_this_decoder;
    }
    catch_jpeg_errors(r.info, r.failure);
    jpeg_create_decompress(&r.info);
    jpeg_stdio_src(&r.info, r.file);
    const auto finish = [&](jpeg_outcome outcome) {
        jpeg_destroy_decompress(&r.info);
        std::fclose(r.file);
        return outcome;
    };
    if (!read_header(r)) {
        out.problem = QStringLiteral("it cannot be decoded (%1)").arg(QString::fromLocal8Bit(r.failure.message));
        return finish(jpeg_outcome::failed);
    }
    // Four-channel JPEGs have no conversion to the screen's colours in the decoder.
    if (r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK)
        return finish(jpeg_outcome::not_for_this_decoder);
    const QRect whole(0, 0, static_cast<int>(r.info.image_width), static_cast<int>(r.info.image_height));
    if (!whole.contains(area)) {
        out.problem = QStringLiteral("the part asked for lies outside the picture");
        return finish(jpeg_outcome::failed);
    }
    const double scale = std::max(double(pixels.width()) / area.width(), double(pixels.height()) / area.height());
    const int denominator = covering_reduction(scale);
    // The part at the reduced scale, rounded out to whole pixels and kept within the picture.
    const auto reduced = [denominator](int v) { return (v + denominator - 1) / denominator; };
    const int x = area.x() / denominator, y = area.y() / denominator;
    const int right = std::min(reduced(area.x() + area.width()), reduced(whole.width()));
    const int bottom = std::min(reduced(area.y() + area.height()), reduced(whole.height()));
    const int width = right - x, height = bottom - y;
    // Room for the columns the decoder starts early, back to its block boundary. The part is
    // then a window into these rows, not a copy of them.
    const qsizetype stride = static_cast<qsizetype>(width + 32) * 4;
    std::unique_ptr<uchar[]> rows(new (std::nothrow) uchar[static_cast<std::size_t>(stride * height)]);
    if (!rows) {
        out.problem = QStringLiteral("it is too large to decode");
        return finish(jpeg_outcome::failed);
    }
    JDIMENSION first_column = 0;
    if (!read_rows(r, denominator, static_cast<JDIMENSION>(x), static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(y),
                   static_cast<JDIMENSION>(height), rows.get(), stride, &first_column)) {
        out.problem = QStringLiteral("it cannot be decoded (%1)").arg(QString::fromLocal8Bit(r.failure.message));
        return finish(jpeg_outcome::failed);
    }
    uchar* start = rows.get() + static_cast<qsizetype>(x - static_cast<int>(first_column)) * 4;
    const QImage part(start, width, height, stride, QImage::Format_RGB32,
                      [](void* held) { delete[] static_cast<uchar*>(held); }, rows.get());
    rows.release();
    out.image = smoothly_scaled(part, pixels);
    return finish(jpeg_outcome::decoded);
}

}  // namespace

QSize stored_picture_size(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    forget_reader_message();
    return size.isValid() ? size : QSize();
}

decoded_region load_region(const QString& path, QRect area, QSize pixels)
{
    if (area.isEmpty() || pixels.isEmpty())
        return {QImage(), QStringLiteral("there is no part of the picture to show")};
    decoded_region out;
    if (decode_jpeg_region(path, area, pixels, out) != jpeg_outcome::not_for_this_decoder)
        return out;
    QImageReader reader(path);
    reader.setAutoTransform(false);
    reader.setClipRect(area);
    const QImage part = reader.read();
    if (part.isNull())
        return {QImage(), QStringLiteral("it cannot be decoded (%1)").arg(reading_problem(reader))};
    return {smoothly_scaled(part, pixels), {}};
}
