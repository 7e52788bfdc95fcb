/*
 * Turns a decoded picture upright by computing, for each place in the result, which stored pixel
 * belongs there and copying it into a pooled buffer that the returned image takes over.
 */
#include "pictures/picture_turning.h"

#include "pictures/buffer_pool.h"

#include <algorithm>

QImage turned_upright(const QImage& picture, QImageIOHandler::Transformations turn)
{
    if (turn == QImageIOHandler::TransformationNone)
        return picture;
    // Both sides of the copy are then four-byte pixels, so one QRgb assignment moves each.
    const QImage source = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const bool rotate = turn & QImageIOHandler::TransformationRotate90;
    const bool mirror = turn & QImageIOHandler::TransformationMirror;
    const bool flip = turn & QImageIOHandler::TransformationFlip;
    const int w = source.width(), h = source.height();
    const int out_w = rotate ? h : w, out_h = rotate ? w : h;
    // Widened before multiplying: 30000 by 30000 pixels need 3.6 billion bytes, more than an int
    // holds.
    const qsizetype stride = qsizetype(out_w) * 4;
    pooled_buffer buffer = buffer_pool::of_this_thread().take(static_cast<std::size_t>(stride * out_h));
    if (!buffer)
        return {};
    // The pixel of the stored picture that lands at (x, y) upright, as the orientation tag says.
    const auto from = [&](int x, int y) {
        // With w = 6, h = 4 and a plain quarter turn, the result is 4 by 6 and its (0, 0) comes
        // from (0, 3), the stored bottom left corner.
        if (rotate)
            return QPoint(mirror ? w - 1 - y : y, flip ? x : h - 1 - x);
        return QPoint(mirror ? w - 1 - x : x, flip ? h - 1 - y : y);
    };
    const auto* in = reinterpret_cast<const QRgb*>(source.constBits());
    // Counted in pixels, as it indexes QRgb values.
    const qsizetype in_stride = source.bytesPerLine() / 4;
    auto* out = reinterpret_cast<QRgb*>(buffer.data());
    // In tiles, so that a turn by a quarter reads the stored rows from the cache.
    constexpr int tile = 64;
    for (int ty = 0; ty < out_h; ty += tile)
        for (int tx = 0; tx < out_w; tx += tile)
            for (int y = ty; y < std::min(out_h, ty + tile); ++y)
                for (int x = tx; x < std::min(out_w, tx + tile); ++x) {
                    const QPoint p = from(x, y);
                    out[qsizetype(y) * out_w + x] = in[qsizetype(p.y()) * in_stride + p.x()];
                }
    uchar* start = buffer.data();
    return std::move(buffer).into_image(start, out_w, out_h, stride, QImage::Format_RGB32);
}
