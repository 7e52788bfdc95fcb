#include "pictures/full_size_picture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// libjpeg-turbo's conversion from YCbCr to RGB in integers, so that a cut shows the library's
// own pixels: R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr, B = Y + 1.772 Cb, with Cb and
// Cr centred on 128, the factors in 16 fractional bits and each term rounded as the library
// rounds it. The library has no call that converts part of a picture's planes with its smooth
// upsampling, so the two steps are done here, and a test holds them to the library's own
// decode pixel for pixel.
constexpr int fixed(double v)
{
    return static_cast<int>(v * 65536 + 0.5);
}
constexpr int half = 1 << 15;

// One row of a colour plane upsampled to full width for the chroma columns [first, first + n),
// two output samples each, as the library's smooth 2 x 2 upsampling gives them: each weighs its
// nearest sample 9/16, the two beside it 3/16 each and the diagonal one 1/16, with the
// library's alternating rounding; at the picture's edges the edge sample stands in for the
// missing one. near and far are the nearest colour row and the one above (even rows) or
// below (odd rows); sums has room for n + 2.
void upsample_row(const uchar* near, const uchar* far, int colour_width, int first, int n, int* sums, uchar* out)
{
    // sums[k + 1] is column first + k; sums[0] and sums[n + 1] the columns beside, or the edge.
    const int before = std::max(first - 1, 0);
    const int after = std::min(first + n, colour_width - 1);
    sums[0] = 3 * near[before] + far[before];
    sums[n + 1] = 3 * near[after] + far[after];
    for (int k = 0; k < n; ++k)
        sums[k + 1] = 3 * near[first + k] + far[first + k];
    for (int k = 0; k < n; ++k) {
        const int here = 3 * sums[k + 1];
        out[2 * k] = static_cast<uchar>((here + sums[k] + 8) >> 4);
        out[2 * k + 1] = static_cast<uchar>((here + sums[k + 2] + 7) >> 4);
    }
}

// A row of pixels from its brightness and upsampled colour. On x86-64 it is built for AVX2 as
// well, taken where the processor has it: eight pixels a step.
#if defined(__x86_64__)
#define KESTROVA_WIDEST_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define KESTROVA_WIDEST_VECTORS
#endif
KESTROVA_WIDEST_VECTORS void convert_row(const uchar* luma, const uchar* cb, const uchar* cr, int width,
                                         std::uint32_t* out)
{
    for (int i = 0; i < width; ++i) {
        const int l = luma[i];
        const int b = cb[i] - 128;
        const int r = cr[i] - 128;
        const int red = std::clamp(l + ((fixed(1.40200) * r + half) >> 16), 0, 255);
        const int green = std::clamp(l + ((-fixed(0.34414) * b - fixed(0.71414) * r + half) >> 16), 0, 255);
        const int blue = std::clamp(l + ((fixed(1.77200) * b + half) >> 16), 0, 255);
        out[i] = 0xff000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 |
                 static_cast<std::uint32_t>(blue);
    }
}

}  // namespace

full_size_picture::full_size_picture(std::shared_ptr<const jpeg_planes> planes) : planes_(std::move(planes)) {}

full_size_picture::full_size_picture(QImage packed) : packed_(std::move(packed)) {}

QSize full_size_picture::size() const
{
    return planes_ ? planes_->size : packed_.size();
}

QImage full_size_picture::cut(QRect area) const
{
    if (isNull() || !QRect(QPoint(0, 0), size()).contains(area))
        return {};
    if (!planes_) {
        if (packed_.format() == QImage::Format_RGB32)
            return packed_.copy(area);
        // Read in place and widened to four bytes a pixel in one pass.
        const QImage part(packed_.constBits() + qsizetype(area.y()) * packed_.bytesPerLine() + qsizetype(area.x()) * 3,
                          area.width(), area.height(), packed_.bytesPerLine(), packed_.format());
        return part.convertToFormat(QImage::Format_RGB32);
    }
    const jpeg_planes& p = *planes_;
    QImage out(area.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    const int colour_width = p.colour_size.width();
    const int colour_height = p.colour_size.height();
    // The colour is upsampled for whole pairs of columns, from an even column on.
    const int first = area.x() / 2;
    const int n = (area.x() + area.width() + 1) / 2 - first;
    const int skip = area.x() & 1;
    std::vector<int> sums(static_cast<std::size_t>(n) + 2);
    std::vector<uchar> cb(2 * static_cast<std::size_t>(n)), cr(2 * static_cast<std::size_t>(n));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int near = y / 2;
        const int far = (y & 1) ? std::min(near + 1, colour_height - 1) : std::max(near - 1, 0);
        upsample_row(p.cb + near * p.colour_stride, p.cb + far * p.colour_stride, colour_width, first, n, sums.data(),
                     cb.data());
        upsample_row(p.cr + near * p.colour_stride, p.cr + far * p.colour_stride, colour_width, first, n, sums.data(),
                     cr.data());
        convert_row(p.luma + y * p.luma_stride + area.x(), cb.data() + skip, cr.data() + skip, area.width(),
                    reinterpret_cast<std::uint32_t*>(out.scanLine(y - area.top())));
    }
    return out;
}
