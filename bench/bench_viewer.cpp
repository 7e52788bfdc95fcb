/*
 * Measures the viewer's picture work: fitting a large JPEG, reading and showing picture
 * information, and making thumbnails, with libjpeg-turbo as the yardstick for the decodes.
 * bench_viewer runs the parts one after another. The large test pictures are made in the data
 * folder when missing, before a part's timing starts, and later runs use them again. The
 * information part sends key events to a real viewer window, while the thumbnail and fitting parts
 * call the loading functions directly.
 */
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

#include <turbojpeg.h>

#include <cstdio>
#include <vector>

namespace {

// Photo-like 4000 x 3000 JPEGs, written once into the benchmark's data folder.
QStringList photos(const QString& data, int n)
{
    // The names depend only on the index, so photos(data, 1) returns the first of the same files
    // that photos(data, 24) does.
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
    // The thumbnails go under a temporary root that is deleted on return, so a run never starts
    // with some already made.
    QTemporaryDir cache;
    const QString root = cache.path() + QStringLiteral("/thumbnails");
    for (const int n : {8, 24}) {
        const QStringList some = pictures.mid(0, n);
        int made = 0;
        // The order within a round matters: the first contender empties the cache and fills it
        // again, and the second reads what the first left there.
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
        // Five rounds should make every thumbnail anew, 40 for n = 8 and 120 for n = 24; a lower
        // count means the first column does not show making alone.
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
    // Copied after the tags are added, so both pictures carry the same information and a step
    // either way costs alike.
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
    // The panel is filled through the event loop, so waiting has to run events. An empty list
    // gives an empty first line, which also counts as settled.
    const auto settled = [panel] {
        while (panel->lines().value(0).startsWith(QStringLiteral("Reading")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // Opens the panel and visits both pictures once, so the first reads are over before timing
    // begins and the viewer is back at the first picture.
    QTest::keyClick(viewer, Qt::Key_I);
    settled();
    QTest::keyClick(viewer, Qt::Key_Right);
    settled();
    QTest::keyClick(viewer, Qt::Key_Left);
    settled();
    // A picture already shown: i hidden and shown again, and a step back to a picture seen.
    const double again = median_ms(41, [&] {
        // Two presses leave the panel open again, as the next run and the step measurement below
        // need it.
        QTest::keyClick(viewer, Qt::Key_I);
        QTest::keyClick(viewer, Qt::Key_I);
        settled();
        // settled() runs no events when the panel is already filled, so anything still queued is
        // run and counted here.
        QCoreApplication::processEvents();
    });
    // Each run steps there and back, hence the halving: a median of 6 ms means 3 ms a step.
    const double step = median_ms(41, [&] {
        QTest::keyClick(viewer, Qt::Key_Right);
        settled();
        QTest::keyClick(viewer, Qt::Key_Left);
        settled();
    }) / 2;
    // Deleted while the hub, dialogs and root widget it was given still exist.
    delete viewer;
    std::printf("| Read through Exiv2 on the worker (a 4000 x 3000 JPEG with a camera's Exif, %d values) | %.2f |\n",
                static_cast<int>(values), read);
    std::printf("| i pressed twice for a picture already shown, to the panel filled | %.2f |\n", again);
    std::printf("| A step to a picture seen before with the panel open (picture, counter and panel) | %.2f |\n", step);
}

}  // namespace

namespace {

// libjpeg-turbo's own decode of a file at the smallest M/8 that covers `at_least`, into buffers
// that are kept from one call to the next, as a program that decodes one picture after another
// would keep them.
struct reused_turbo {
    // The object owns this handle and destroys it at its end; a copy would destroy it a second
    // time.
    tjhandle handle = tjInitDecompress();
    std::vector<unsigned char> bytes, pixels;
    ~reused_turbo() { tjDestroy(handle); }

    QImage decode(const QString& path, QSize box)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        bytes.resize(static_cast<std::size_t>(file.size()));
        file.read(reinterpret_cast<char*>(bytes.data()), file.size());
        int width = 0, height = 0, subsampling = 0, colours = 0;
        tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling, &colours);
        const QSize fitted = fit_size(width, height, box.width(), box.height());
        // Finds the smallest M whose decode is no smaller than the fit in either direction,
        // stopping at full size. For 6000 x 4000 fitted to 1320 x 880, M = 1 gives 750 x 500, too
        // small, and M = 2 gives 1500 x 1000, which is taken. Adding 7 before dividing by 8 rounds
        // up, as the decoder does.
        int m = 1;
        while (m < 8 && ((width * m + 7) / 8 < fitted.width() || (height * m + 7) / 8 < fitted.height()))
            ++m;
        const int w = (width * m + 7) / 8, h = (height * m + 7) / 8;
        // Four bytes a pixel, so 1500 x 1000 takes 6,000,000; the widening comes first so that the
        // product is not computed in int.
        pixels.resize(std::size_t(w) * h * 4);
        tjDecompress2(handle, bytes.data(), bytes.size(), pixels.data(), w, w * 4, h, TJPF_BGRX, 0);
        // The QImage wraps the buffer without copying it. If the decode already has the fitted
        // size, scaled() returns an image that still uses the buffer, good only until the next
        // decode.
        return QImage(pixels.data(), w, h, w * 4, QImage::Format_RGB32).scaled(fitted, Qt::IgnoreAspectRatio,
                                                                              Qt::SmoothTransformation);
    }
};

// A picture that was not decoded ahead (a record reached by a search) fitted into the viewer's
// box on a 1920 x 1080 screen, side by side with libjpeg-turbo's own decode at the same M/8
// scale into reused buffers followed by the same smooth scale to the fit.
void bench_unprepared_fit(const QString& data)
{
    const QSize box(1320, 885);
    QStringList pictures;
    for (int i = 0; i < 4; ++i) {
        const QString path = data + QStringLiteral("/unprepared-%1.jpg").arg(i);
        if (!QFileInfo::exists(path))
            write_photo_like(path, {6000, 4000}, 700 + static_cast<unsigned>(i));
        pictures << path;
    }
    reused_turbo turbo;
    std::vector<double> theirs, ours;
    // Five rounds over four pictures give 20 values each. Both decoders take the same file back to
    // back, so a slow spell of the machine touches both.
    for (int round = 0; round < 5; ++round)
        for (const QString& path : std::as_const(pictures)) {
            theirs.push_back(elapsed_ms([&] { (void)turbo.decode(path, box); }));
            ours.push_back(elapsed_ms([&] { (void)load_fitted(path, QSizeF(box)); }));
        }
    std::printf("\n== A picture not decoded ahead: 6000 x 4000 JPEG fitted into 1320 x 885, %zu each, taken in turn\n",
                ours.size());
    std::printf("libjpeg-turbo, same M/8 scale, reused buffers, same smooth scale: %.1f ms\n", median(theirs));
    std::printf("Kestrova load_fitted:                                          %.1f ms (%.2f x)\n", median(ours),
                median(ours) / median(theirs));
}

}  // namespace

// Needs a running QApplication, since the information part creates widgets.
void bench_viewer(const QString& data)
{
    print_machine();
    bench_unprepared_fit(data);
    bench_grid(data);
    bench_information(data);
    bench_thumbnails(data);
    print_machine();
}
