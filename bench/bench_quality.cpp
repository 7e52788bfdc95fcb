#include "bench/bench_quality.h"

#include "bench/bench_pictures.h"
#include "archive/picture_import.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Peak signal-to-noise ratio of b against a, over the three colour channels, in dB.
double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double squared = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]), dg = qGreen(p[col]) - qGreen(q[col]), db = qBlue(p[col]) - qBlue(q[col]);
            squared += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = squared / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The picture encoded as JPEG at this quality and decoded again, with the encoding's size.
std::pair<QImage, qsizetype> jpeg_round_trip(const QImage& picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "jpg", quality);
    QImage decoded;
    decoded.loadFromData(bytes);
    return {decoded, bytes.size()};
}

}  // namespace

// What an import's re-encoding keeps of a photo: a camera's JPEG (the photo-like scene saved
// at a camera's quality) is decoded and encoded anew, as an import does, at several qualities.
void bench_quality(const QString& data)
{
    std::printf("\n== A camera JPEG re-encoded by an import (PSNR against the decoded camera file; size against it)\n");
    std::printf("%-30s %8s %10s %10s\n", "camera file", "quality", "PSNR dB", "size");
    const QString scene_path = data + QStringLiteral("/scene-4000x3000.png");
    if (!QFileInfo::exists(scene_path))
        write_photo_like(scene_path, {4000, 3000}, 23);
    const QImage scene(scene_path);
    for (int camera_quality : {92, 97}) {
        const auto [camera, camera_bytes] = jpeg_round_trip(scene, camera_quality);
        const QString name = QStringLiteral("4000x3000 at quality %1").arg(camera_quality);
        for (int quality : {75, 90, 95, 100}) {
            const auto [again, bytes] = jpeg_round_trip(camera, quality);
            std::printf("%-30s %8d %10.2f %9.2fx%s\n", qPrintable(name), quality, psnr(camera, again),
                        static_cast<double>(bytes) / static_cast<double>(camera_bytes),
                        quality == jpeg_quality ? "   (Kestrova)" : "");
        }
    }
}
