#include "bench/bench_grid.h"

#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "archive/picture_import.h"
#include "pictures/thumbnail_cache.h"
#include "pictures/thumbnail_workers.h"
#include "viewer/picture_grid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The picture area of the viewer on a 1920 x 1080 screen, at a density of 1.
const QSize grid_box(1320, 885);
// The editor's picture box, into which an import fits the picture it stores.
const QSizeF editor_box(468, 317);

// Every thumbnail of the record asked for, as a view scrolled through all of it would ask,
// and waited for.
void fill(picture_grid& grid, const QStringList& pictures)
{
    grid.show_pictures(pictures, 1);
    thumbnail_model* model = grid.thumbnails();
    for (int row = 0; row < model->rowCount(); ++row)
        (void)model->data(model->index(row), Qt::DecorationRole);
    while (!model->all_asked_done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// libjpeg-turbo's own decodes on two threads, each taking every other file.
void turbo_on_two_threads(const QStringList& pictures, int pixels)
{
    const auto half = [&](qsizetype first) {
        for (qsizetype i = first; i < pictures.size(); i += 2)
            (void)turbo_thumbnail(pictures[i], pixels);
    };
    std::thread a(half, 0), b(half, 1);
    a.join();
    b.join();
}

}  // namespace

QColor grid_mark(int i)
{
    // Pictures 1, 2 and 11 (the first two cells of the first row and the first of the second)
    // alone take red, green and blue, by which the cells are found on screen; the others take
    // hues at least 15 degrees from those three.
    if (i == 0 || i == 1 || i == 10)
        return QColor::fromHsv(i == 0 ? 0 : i == 1 ? 120 : 240, 255, 230);
    const int h = (i * 47) % 270;
    return QColor::fromHsv(15 + h / 90 * 120 + h % 90, 255, 230);
}

namespace {

// The n photos named `stem`-NNN.jpg in folder; those missing are made once, on every core, by
// make(i, part): each is written beside its place and renamed, so that a run cut short leaves
// no half photo.
QStringList made_once(const QString& folder, const QString& stem, int n, const char* doing,
                      const std::function<bool(int i, const QString& part)>& make)
{
    QDir().mkpath(folder);
    QStringList photos;
    QList<int> missing;
    for (int i = 0; i < n; ++i) {
        photos << folder + u'/' + stem + QStringLiteral("-%1.jpg").arg(i + 1, 3, 10, QChar(u'0'));
        if (!QFileInfo::exists(photos.last()))
            missing << i;
    }
    if (!missing.isEmpty()) {
        std::printf("(%s %d photos of 6000 x 4000 into %s, once)\n", doing, static_cast<int>(missing.size()),
                    qPrintable(folder));
        std::fflush(stdout);
        QtConcurrent::blockingMap(missing, [&](int i) {
            const QString part = photos[i] + QStringLiteral(".part.jpg");
            if (make(i, part))
                QFile::rename(part, photos[i]);
        });
    }
    return photos;
}

}  // namespace

QStringList grid_photos(const QString& folder, int n)
{
    return made_once(folder, QStringLiteral("grid"), n, "writing", [](int i, const QString& part) {
        write_photo_like(part, {6000, 4000}, 900 + static_cast<unsigned>(i), grid_mark(i));
        return true;
    });
}

QStringList imported_grid_photos(const QString& folder, int n)
{
    const QStringList photos = grid_photos(folder, n);
    return made_once(folder, QStringLiteral("imported-grid"), n, "importing", [&](int i, const QString& part) {
        // Prepared as the editor's import prepares them; no images folder of an archive is named,
        // so that the photos beside them are decoded rather than kept as they are.
        const prepared_picture prepared = prepare_import(photos[i], editor_box, 1.0, nullptr, QString());
        QFile file(part);
        return file.open(QIODevice::WriteOnly) && file.write(prepared.bytes) == prepared.bytes.size() && file.flush();
    });
}

void bench_grid(const QString& data)
{
    const QStringList pictures = grid_photos(data + QStringLiteral("/screen/images"), 200);
    const QStringList imported = imported_grid_photos(data + QStringLiteral("/screen/images"), 200);
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString root = thumbnail_root();
    const int workers = thumbnail_thread_count(QThread::idealThreadCount());

    // Memory first, before this section has decoded anything: the peak while the grid makes
    // its 200 thumbnails, and what it holds once they are made.
    double peak = 0, held = 0;
    {
        std::unique_ptr<picture_grid> grid;
        const long before = status_kb("VmRSS:");
        peak = peak_added_mb([&] {
            grid = std::make_unique<picture_grid>(grid_box, 1.0, nullptr);
            fill(*grid, pictures);
        });
        held = (status_kb("VmRSS:") - before) / 1024.0;
    }
    const int pixels = QFileInfo::exists(root + QStringLiteral("/normal")) ? 128 : 256;

    constexpr int rounds = 5;
    std::vector<double> made, cached, turbo, from_exif;
    qsizetype entries = 0;
    for (int round = 0; round < rounds; ++round) {
        QDir(root).removeRecursively();
        made.push_back(elapsed_ms([&] { picture_grid grid(grid_box, 1.0, nullptr); fill(grid, pictures); }));
        cached.push_back(elapsed_ms([&] { picture_grid grid(grid_box, 1.0, nullptr); fill(grid, pictures); }));
        entries = QDir(root + u'/' + thumbnail_folder(pixels)).entryList(QDir::Files).size();
        turbo.push_back(elapsed_ms([&] { turbo_on_two_threads(pictures, pixels); }));
        from_exif.push_back(elapsed_ms([&] { picture_grid grid(grid_box, 1.0, nullptr); fill(grid, imported); }));
    }

    std::printf("\n== The grid of a record of 200 photos (6000 x 4000 JPEGs, %d px thumbnails, the grid's %d "
                "worker threads against libjpeg-turbo on two; median ms of %d rounds, interleaved)\n",
                pixels, workers, rounds);
    std::printf("| All 200 made into the cache | all 200 read from the cache | libjpeg-turbo's DCT-scaled decode "
                "and smooth scale, 2 threads | made / turbo | cache entries |\n");
    std::printf("|---|---|---|---|---|\n");
    std::printf("| %.0f | %.0f | %.0f | %.2f | %d |\n", median(made), median(cached), median(turbo),
                median(made) / median(turbo), static_cast<int>(entries));
    std::printf("The same 200 as an import stores them now, each with a thumbnail in its Exif, made into the "
                "cache: %.0f ms\n",
                median(from_exif));
    std::printf("Memory the grid of 200 adds: peak %.1f MB while its thumbnails are made, %.1f MB held after "
                "(VmHWM and VmRSS over VmRSS before)\n",
                peak, held);
    qunsetenv("XDG_CACHE_HOME");
}
