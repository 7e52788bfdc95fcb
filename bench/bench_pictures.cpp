/*
 * Produces test pictures, memory figures and a plain libjpeg-turbo decode for benchmarks to
 * compare against. Pictures are painted from a seeded generator, so a scene can be made again. The
 * memory figures come from Linux's /proc and cover the whole process, so work on other threads
 * counts too. The thumbnail decode runs the general decode and learns its target size through the
 * callback, once the JPEG header has been read.
 */
#include "bench/bench_pictures.h"

#include "pictures/picture_loading.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <stdexcept>

#include <turbojpeg.h>

double write_photo_like(const QString& path, QSize size, unsigned seed, QColor mark, bool squares)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    {
        // The inner block ends the painter before the grain loop writes to the pixels directly.
        QPainter p(&image);
        QLinearGradient sky(0, 0, size.width() * 0.3, size.height());
        sky.setColorAt(0, QColor(70, 110, 170));
        sky.setColorAt(0.5, QColor(190, 170, 140));
        sky.setColorAt(1, QColor(40, 60, 30));
        p.fillRect(image.rect(), sky);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 160; ++i) {
            const QColor colour(random.bounded(256), random.bounded(256), random.bounded(256), 90);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            const double r = size.width() * (0.01 + random.bounded(0.08));
            p.drawEllipse(QPointF(random.bounded(size.width()), random.bounded(size.height())), r, r * 0.7);
        }
    }
    // Grain: the part of a photo that costs JPEG its bits.
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const quint32 bits = random.generate();
            // n, from -13 to 13, shifts all three channels; m, from -4 to 3, pushes green and blue
            // apart. Without the clamp, green 250 + 13 + 3 = 266 would wrap to 10.
            const int n = static_cast<int>(bits % 27u) - 13;
            const int m = static_cast<int>((bits >> 8) & 7u) - 4;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n + m, 0, 255),
                          std::clamp(qBlue(c) + n - m, 0, 255));
        }
    }
    // Drawn after the grain so that the mark stays one flat colour.
    if (mark.isValid())
        QPainter(&image).fillRect(QRect(size.width() * 2 / 5, size.height() * 2 / 5, size.width() / 5, size.height() / 5), mark);
    if (squares) {
        // At 6000 x 4000 the corner is (3200, 2100). The patch keeps its 256 pixels at any size,
        // so a small picture cannot hold it.
        const QPoint corner(size.width() / 2 + size.width() / 30, size.height() / 2 + size.height() / 40);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                image.setPixel(corner + QPoint(x, y), (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    QImageWriter writer(path);
    if (path.endsWith(QStringLiteral(".jpg")))
        writer.setQuality(90);
    if (!writer.write(image))
        throw std::runtime_error("cannot write " + path.toStdString());
    return QFileInfo(path).size() * 8.0 / (static_cast<double>(size.width()) * size.height());
}

long status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon in the field keeps the prefix match to one line; "VmRSS:   1234 kB" gives 1234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

double peak_added_mb(const std::function<void()>& body)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    // QFile buffers the write, so closing it before body runs is what delivers the reset.
    clear.close();
    const long before = status_kb("VmRSS:");
    body();
    return (status_kb("VmHWM:") - before) / 1024.0;
}

QImage turbo_decode(const QString& path, const std::function<QSize(QSize stored)>& at_least)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colours = 0;
    tjDecompressHeader3(handle, data, static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colours);
    const QSize wanted = at_least(QSize(width, height));
    int m = 1;
    // Sizes round up, as libjpeg-turbo's do. For 6000 x 4000 and a wanted 1320 x 880, m = 1 gives
    // 750 x 500, m = 2 gives 1500 x 1000 and stops. A larger wish than the stored size ends at 8,
    // full size.
    while (m < 8 && ((width * m + 7) / 8 < wanted.width() || (height * m + 7) / 8 < wanted.height()))
        ++m;
    QImage decoded((width * m + 7) / 8, (height * m + 7) / 8, QImage::Format_RGB32);
    // The scale is not passed: the library derives it from the width and height given.
    tjDecompress2(handle, data, static_cast<unsigned long>(bytes.size()), decoded.bits(), decoded.width(),
                  static_cast<int>(decoded.bytesPerLine()), decoded.height(), TJPF_BGRX, 0);
    tjDestroy(handle);
    return decoded;
}

QImage turbo_thumbnail(const QString& path, int pixels)
{
    QSize thumbnail;
    const QImage decoded = turbo_decode(path, [&](QSize stored) {
        thumbnail = fit_size(stored.width(), stored.height(), pixels, pixels);
        return thumbnail;
    });
    // thumbnail is set only during turbo_decode, so the decode must come first.
    return smoothly_scaled(decoded, thumbnail);
}
