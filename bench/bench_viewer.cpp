#include "bench/bench_viewer.h"

#include "archive/picture_information.h"
#include "bench/bench_grid.h"
#include "bench/bench_machine.h"
#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "store/archive_record.h"
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"
#include "tests/testing/scripted_dialogs.h"
#include "pictures/picture_loading.h"
#include "pictures/thumbnail_cache.h"
#include "viewer/information_panel.h"
#include "viewer/viewer_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>


#include <cstdio>

namespace {

// Photo-like 4000 x 3000 JPEGs, written once into the benchmark's data folder.
QStringList photos(const QString& data, int n)
{
    QStringList pictures;
    for (int i = 0; i < n; ++i) {
        const QString path = data + QStringLiteral("/thumb-%1.jpg").arg(i);
        if (!QFileInfo::exists(path))
            write_photo_like(path, {4000, 3000}, 200 + static_cast<unsigned>(i));
        pictures << path;
    }
    return pictures;
}

void bench_thumbnails(const QString& data)
{
    std::printf("\n== Thumbnails of N pictures (4000 x 3000 photo-like JPEGs, 128 px, one thread; median ms of the N)\n");
    std::printf("| N | made into the cache | read from the cache | libjpeg-turbo's DCT-scaled decode | made / turbo | read / turbo |\n");
    std::printf("|---|---|---|---|---|---|\n");
    const QStringList pictures = photos(data, 24);
    QTemporaryDir cache;
    const QString root = cache.path() + QStringLiteral("/thumbnails");
    for (const int n : {8, 24}) {
        const QStringList some = pictures.mid(0, n);
        int made = 0;
        const std::vector<double> medians = side_by_side(
            5, {[&] {
                    QDir(root).removeRecursively();
                    for (const QString& path : some)
                        made += thumbnail_for(path, 128, root).from == thumbnail::origin::made;
                },
                [&] {
                    for (const QString& path : some)
                        (void)thumbnail_for(path, 128, root);
                },
                [&] {
                    for (const QString& path : some)
                        (void)turbo_thumbnail(path, 128);
                }});
        if (made != 5 * n)
            std::printf("(only %d of %d thumbnails were made)\n", made, 5 * n);
        std::printf("| %d | %.1f | %.1f | %.1f | %.2f | %.2f |\n", n, medians[0], medians[1], medians[2],
                    medians[0] / medians[2], medians[1] / medians[2]);
    }
}

void bench_information(const QString& data)
{
    std::printf("\n== The picture's information (median ms)\n");
    const QString photo = photos(data, 1).first();
    work_dir dir;
    QFile::copy(photo, QStringLiteral("images/a.jpg"));
    add_camera_metadata(QStringLiteral("images/a.jpg"), camera_tags{});
    QFile::copy(QStringLiteral("images/a.jpg"), QStringLiteral("images/b.jpg"));
    qsizetype values = 0;
    const double read = median_ms(21, [&] { values = read_picture_information(QStringLiteral("images/a.jpg")).values.size(); });

    QWidget root;
    scripted_dialogs ask;
    viewer_hub hub;
    auto* viewer = new viewer_window({&root, &ask}, hub);
    hub.show_choice(archive_record(1, QStringLiteral("01.01.2026"), QStringLiteral("Bench"), QString(),
                                   QStringLiteral("./images/a.jpg, ./images/b.jpg"), 1),
                    viewer);
    auto* panel = viewer->findChild<information_panel*>(QStringLiteral("frame_picture_information"));
    const auto settled = [panel] {
        while (panel->lines().value(0).startsWith(QStringLiteral("Reading")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    QTest::keyClick(viewer, Qt::Key_I);
    settled();
    QTest::keyClick(viewer, Qt::Key_Right);
    settled();
    QTest::keyClick(viewer, Qt::Key_Left);
    settled();
    // A picture already shown: i hidden and shown again, and a step back to a picture seen.
    const double again = median_ms(41, [&] {
        QTest::keyClick(viewer, Qt::Key_I);
        QTest::keyClick(viewer, Qt::Key_I);
        settled();
        QCoreApplication::processEvents();
    });
    const double step = median_ms(41, [&] {
        QTest::keyClick(viewer, Qt::Key_Right);
        settled();
        QTest::keyClick(viewer, Qt::Key_Left);
        settled();
    }) / 2;
    delete viewer;
    std::printf("| Read through Exiv2 on the worker (a 4000 x 3000 JPEG with a camera's Exif, %d values) | %.2f |\n",
                static_cast<int>(values), read);
    std::printf("| i pressed twice for a picture already shown, to the panel filled | %.2f |\n", again);
    std::printf("| A step to a picture seen before with the panel open (picture, counter and panel) | %.2f |\n", step);
}

}  // namespace

QImage turbo_thumbnail(const QString& path, int pixels)
{
    QSize thumbnail;
    const QImage decoded = turbo_decode(path, [&](QSize stored) {
        thumbnail = fit_size(stored.width(), stored.height(), pixels, pixels);
        return thumbnail;
    });
    return smoothly_scaled(decoded, thumbnail);
}

void bench_viewer(const QString& data)
{
    print_machine();
    bench_grid(data);
    bench_information(data);
    bench_thumbnails(data);
    print_machine();
}
