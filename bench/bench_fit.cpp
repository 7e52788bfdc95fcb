/*
 * Times one picture's fit in two or three ways on the same file and box: load_fitted(), a full
 * decode scaled down and, for a JPEG, libjpeg-turbo. Peak memory is taken apart from the times:
 * bench_fit() starts this same program again with the peak command, peak_command() runs a single
 * fit there and prints its figure, and the parent reads it from the child's output.
 */
#include "bench/bench_fit.h"

#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "pictures/picture_loading.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

QImage turbo_fit(const QString& path, QSize fitted)
{
    // The size handed to the callback is ignored, since the target is known already. The scale can
    // ignore the aspect ratio because fitted is expected to have the picture's own.
    return turbo_decode(path, [fitted](QSize) { return fitted; })
        .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

namespace {

QImage full_fit(const QString& path, QSize fitted)
{
    // No scaled size is set on the reader, so the picture is decoded at its full size and only
    // then reduced.
    QImageReader reader(path);
    return reader.read().scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Peak memory that one fit adds, measured in a fresh process of this program: in a process
// that has decoded pictures before, a fit is served from heap that is resident already.
double peak_in_fresh_process(const QString& how, const QString& path, QSizeF box)
{
    QProcess child;
    // Argument 0 is the program, so the child finds peak at 1, how at 2, the path at 3 and the box
    // at 4 and 5, where peak_command() looks for them.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("peak"), how, path, QString::number(box.width()), QString::number(box.height())});
    child.waitForFinished(60000);
    // Output that is no number, or none within 60 s, gives 0.
    return child.readAllStandardOutput().trimmed().toDouble();
}

}  // namespace

int peak_command(const QStringList& args)
{
    // Every large buffer a fresh mapping, so that it shows in the high-water mark.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const QString path = args.value(3);
    const QSizeF box(args.value(4).toDouble(), args.value(5).toDouble());
    QImageReader probe(path);
    const QSize stored = probe.size();
    const QSize fitted = fit_size(stored.width(), stored.height(), box.width(), box.height());
    const double added = peak_added_mb([&] {
        if (args.value(2) == QStringLiteral("full"))
            (void)full_fit(path, fitted);
        else
            (void)load_fitted(path, box);
    });
    std::printf("%.1f\n", added);
    return 0;
}

void bench_fit(const QString& data)
{
    struct picture {
        const char* name;
        QSize size;
        int runs;
    };
    const picture pictures[] = {
        {"photo-6000x4000.jpg", {6000, 4000}, 9}, {"photo-4000x3000.jpg", {4000, 3000}, 11},
        {"photo-1920x1080.jpg", {1920, 1080}, 21}, {"photo-3000x9000.jpg", {3000, 9000}, 9},
        {"photo-4000x3000.png", {4000, 3000}, 7}};
    const struct { const char* name; QSizeF box; } boxes[] = {{"viewer", {1320, 885}}, {"editor", {468, 317}}};

    std::printf("\n== Open, decode and fit one picture (median ms; a fresh reader and file open each time)\n");
    std::printf("%-22s %-7s %5s %9s %9s %9s %8s %8s %8s %8s\n", "picture", "box", "bpp", "kestrova", "full",
                "turbo/8", "full/k", "k/turbo", "peak MB", "full MB");
    for (const picture& p : pictures) {
        const QString path = data + u'/' + QString::fromLatin1(p.name);
        if (!QFileInfo::exists(path))
            write_photo_like(path, p.size, 17);
        // Bits per pixel of the file: 6 000 000 bytes for 6000 x 4000 pixels is 48 000 000 / 24
        // 000 000 = 2.00.
        const double bpp = QFileInfo(path).size() * 8.0 / (p.size.width() * double(p.size.height()));
        const bool jpeg = path.endsWith(QStringLiteral(".jpg"));
        for (const auto& box : boxes) {
            const QSize fitted = fit_size(p.size.width(), p.size.height(), box.box.width(), box.box.height());
            std::vector<std::function<void()>> contenders{[&] { (void)load_fitted(path, box.box); },
                                                          [&] { (void)full_fit(path, fitted); }};
            // The third contender exists only for a JPEG, so medians[2] is read only under the
            // same test.
            if (jpeg)
                contenders.push_back([&] { (void)turbo_fit(path, fitted); });
            const std::vector<double> medians = side_by_side(p.runs, contenders);
            const double ours = medians[0];
            const double full = medians[1];
            const double turbo = jpeg ? medians[2] : 0.0;
            const double peak = peak_in_fresh_process(QStringLiteral("kestrova"), path, box.box);
            const double full_peak = peak_in_fresh_process(QStringLiteral("full"), path, box.box);
            std::printf("%-22s %-7s %5.2f %9.1f %9.1f %9s %8.2f %8s %8.1f %8.1f\n", p.name, box.name, bpp, ours, full,
                        jpeg ? qPrintable(QString::number(turbo, 'f', 1)) : "-", full / ours,
                        jpeg ? qPrintable(QString::number(ours / turbo, 'f', 3)) : "-", peak, full_peak);
        }
    }
}
