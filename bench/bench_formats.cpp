/*
 * Times how long a HEIC and a DNG take to reach the viewer's box through load_fitted, each beside
 * a bound that does the work with direct library calls. bench_formats first makes the two pictures
 * under data, where later runs find them again. It then takes the medians of each pair from
 * side_by_side and prints them as a row with their ratio and the goal. The DNG's bound needs to
 * know where the embedded preview lies, which find_preview looks up before the timing starts.
 */
#include "bench/bench_formats.h"

#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "pictures/picture_loading.h"
#include "tests/testing/format_pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSizeF>

#include <libheif/heif.h>
#include <libraw/libraw.h>
#include <turbojpeg.h>

#include <cstdio>
#include <memory>

namespace {

// The viewer's box on a screen 1920 pixels wide.
const QSizeF viewer_box(1320, 885);

// The photo the formats are made from, a camera-like JPEG read back.
QImage photo(const QString& data, QSize size)
{
    const QString path = data + QStringLiteral("/formats-photo-%1x%2.jpg").arg(size.width()).arg(size.height());
    // An existing file is taken as it is, so a change to how the photo is written shows only once
    // the old file is deleted. The size is part of the name, which keeps the 12 and 24 megapixel
    // photos apart.
    if (!QFileInfo::exists(path))
        write_photo_like(path, size, 7);
    return QImage(path);
}

QString made_heic(const QString& data)
{
    const QString path = data + QStringLiteral("/formats-12mp.heic");
    if (!QFileInfo::exists(path))
        write_heif(path, photo(data, QSize(4000, 3000)), {heif_codec::hevc, 1, 0, true});
    return path;
}

QString made_raw(const QString& data)
{
    const QString path = data + QStringLiteral("/formats-preview-24mp.dng");
    if (!QFileInfo::exists(path)) {
        // The raw image is kept small and the preview large. The photo passed in has the preview's
        // size.
        dng_options options;
        options.raw_size = QSize(600, 400);
        options.preview_size = QSize(6000, 4000);
        write_dng(path, photo(data, QSize(6000, 4000)), options);
    }
    return path;
}

// libheif's own decode into interleaved RGB, then the fit's smooth scale.
QImage libheif_fit(const QString& path, QSize fitted)
{
    // The context frees itself on return, while the handle and the decoded image are plain
    // pointers that have to be released by hand below.
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context.get(), &handle);
    heif_image* decoded = nullptr;
    heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    heif_image_handle_release(handle);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    // The QImage borrows libheif's plane without copying it, so the decoded image may be released
    // only after the scaling has read it. The stride is passed on because a row may be longer than
    // width * 3 bytes.
    const QImage image(plane, heif_image_get_width(decoded, heif_channel_interleaved),
                       heif_image_get_height(decoded, heif_channel_interleaved), stride, QImage::Format_RGB888);
    QImage fitted_image = smoothly_scaled(image, fitted);
    heif_image_release(decoded);
    return fitted_image;
}

struct preview_place {
    qint64 offset = 0;
    qint64 length = 0;
    QSize size;
};

// Finds the preview by its content: LibRaw unpacks the thumbnail, and its bytes are then searched
// for in the whole file. The offset is that of the first match, or -1 if the bytes do not occur in
// the file as they were unpacked.
preview_place find_preview(const QString& path)
{
    LibRaw raw;
    raw.open_file(QFile::encodeName(path).constData());
    raw.unpack_thumb();
    const qint64 length = raw.imgdata.thumbnail.tlength;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray whole = file.readAll();
    const QByteArray preview(raw.imgdata.thumbnail.thumb, static_cast<qsizetype>(length));
    return {whole.indexOf(preview), length, QSize(raw.imgdata.thumbnail.twidth, raw.imgdata.thumbnail.theight)};
}

// The preview's bytes read from where they lie in the file, decoded by libjpeg-turbo at the
// smallest scale M/8 that covers the fit, and scaled as the fit scales.
QImage turbo_preview_fit(const QString& path, const preview_place& place, QSize fitted)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    file.seek(place.offset);
    const QByteArray bytes = file.read(place.length);
    tjhandle handle = tjInitDecompress();
    // Sizes are rounded up as libjpeg-turbo rounds them. For a 6000 x 4000 preview and a fit of
    // 1320 x 880, M = 1 gives 750 x 500, too small, and M = 2 gives 1500 x 1000, which covers it.
    // At M = 8 the loop ends with the full size.
    int m = 1;
    while (m < 8 && ((place.size.width() * m + 7) / 8 < fitted.width() || (place.size.height() * m + 7) / 8 < fitted.height()))
        ++m;
    const int width = (place.size.width() * m + 7) / 8, height = (place.size.height() * m + 7) / 8;
    // Format_RGB32 lies in memory as blue, green, red and an unused byte on a little-endian
    // machine, which is what TJPF_BGRX writes.
    QImage image(width, height, QImage::Format_RGB32);
    tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()),
                  image.bits(), width, static_cast<int>(image.bytesPerLine()), height, TJPF_BGRX, 0);
    tjDestroy(handle);
    return smoothly_scaled(image, fitted);
}

// A ratio below 1 means that ours took less time than the bound: 110 ms against 100 ms gives
// 1.100. The goal is printed beside it and not checked.
void print_row(const char* name, const char* against, double ours, double theirs, double goal)
{
    std::printf("%-34s %9.1f %-30s %9.1f %7.3f %6.2f\n", name, ours, against, theirs, ours / theirs, goal);
}

}  // namespace

void bench_formats(const QString& data)
{
    const QString heic = made_heic(data);
    const QString raw = made_raw(data);
    std::printf("\n== The formats beside JPEG fitted into the viewer's box (1320 x 885), not decoded ahead\n");
    std::printf("   (median ms of 15 rounds, contenders in turn on this thread; ratio = kestrova / the bound)\n");
    std::printf("%-34s %9s %-30s %9s %7s %6s\n", "picture", "kestrova", "bound", "bound", "ratio", "goal");

    const QSize heic_fitted = fit_size(4000, 3000, viewer_box.width(), viewer_box.height());
    std::vector<double> medians = side_by_side(15, {[&] { (void)load_fitted(heic, viewer_box); },
                                                    [&] { (void)libheif_fit(heic, heic_fitted); }});
    print_row("HEIC 4000 x 3000 (12 MP)", "libheif decode + same scale", medians[0], medians[1], 1.1);

    // Looked up once outside the timed calls, so that the bound pays for reading and decoding the
    // preview and not for the search.
    const preview_place place = find_preview(raw);
    const QSize raw_fitted = fit_size(place.size.width(), place.size.height(), viewer_box.width(), viewer_box.height());
    medians = side_by_side(15, {[&] { (void)load_fitted(raw, viewer_box); },
                                [&] { (void)turbo_preview_fit(raw, place, raw_fitted); }});
    print_row("DNG, its 6000 x 4000 JPEG preview", "libjpeg-turbo scaled + scale", medians[0], medians[1], 1.1);
}
