/*
 * Times the export of one record of large photos against a more direct way of doing comparable
 * work, then watches how long the event loop stalls during an export. The photos are made when
 * missing and reused later; the output goes to a temporary folder that clear() empties and in
 * which fresh() makes a named subfolder. side_by_side() takes the contenders as closures, and its
 * results are read in the same order: index 0 is the program's own export, index 1 its yardstick.
 */
#include "bench/bench_export.h"

#include "archive/photo_book.h"
#include "archive/record_export.h"
#include "bench/bench_load.h"
#include "bench/bench_timing.h"
#include "pictures/picture_loading.h"
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"
#include "ui/dialogs.h"
#include "ui/export_task.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QPageSize>
#include <QTemporaryDir>
#include <QTimer>

#include <turbojpeg.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Photos of 24 megapixels, as a camera gives them, made once and kept between runs.
QStringList photos(const QString& data, int count)
{
    const QString folder = data + QStringLiteral("/export-24mp");
    QDir().mkpath(folder);
    QStringList paths;
    QImage picture;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/%1.jpg").arg(i, 3, 10, QChar(u'0'));
        // A file that is already there is used as it is, so later runs skip the encoding. The
        // names are padded to three digits: 7 gives 007.jpg.
        if (!QFile::exists(path)) {
            if (picture.isNull())
                picture = test_picture(QSize(6000, 4000), QColor(60, 110, 150));
            write_jpeg(path, picture, 92, false);
        }
        paths << QFileInfo(path).absoluteFilePath();
    }
    return paths;
}

archive_record record_of(const QStringList& paths)
{
    return archive_record(1, QStringLiteral("18.12.2026"), QStringLiteral("Benchmark"), QStringLiteral("Photos."),
                          paths.join(QStringLiteral(", ")), 1);
}

// The same pixel work with libjpeg-turbo's own calls on two threads, buffers made once per
// thread: a decode at the DCT scale that covers the long side, the resize, an encode at 90.
void turbo_fit_all(const QStringList& paths, int long_side, const QString& into)
{
    // Shared by both threads: each next++ hands out an index once, so no picture is done twice,
    // and a thread stops when its index reaches the number of paths.
    std::atomic<int> next{0};
    auto work = [&] {
        // A handle must not be used by two threads at once, so each thread makes its own pair.
        tjhandle decoder = tjInitDecompress();
        tjhandle encoder = tjInitCompress();
        std::vector<unsigned char> file_bytes, pixels, encoded;
        for (int i = next++; i < paths.size(); i = next++) {
            QFile file(paths[i]);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            file_bytes.resize(static_cast<std::size_t>(file.size()));
            file.read(reinterpret_cast<char*>(file_bytes.data()), file.size());
            int width = 0, height = 0, subsampling = 0, colours = 0;
            tjDecompressHeader3(decoder, file_bytes.data(), file_bytes.size(), &width, &height, &subsampling, &colours);
            const QSize fitted = size_for_sending(QSize(width, height), long_side);
            int factors = 0;
            const tjscalingfactor* scaling = tjGetScalingFactors(&factors);
            // Starts at full size and keeps the smallest scale that still covers the fitted size
            // on both sides. For 6000 x 4000 and a fitted size of 2048 x 1365, 2/8 gives 1500 x
            // 1000, too small, and 3/8 gives 2250 x 1500, which is taken.
            int w = width, h = height;
            for (int f = 0; f < factors; ++f) {
                const int sw = TJSCALED(width, scaling[f]), sh = TJSCALED(height, scaling[f]);
                if (sw >= fitted.width() && sh >= fitted.height() && sw * sh < w * h) {
                    w = sw;
                    h = sh;
                }
            }
            // Four bytes a pixel, for BGRX: 2250 x 1500 needs 13 500 000 bytes.
            pixels.resize(std::size_t(w) * h * 4);
            tjDecompress2(decoder, file_bytes.data(), file_bytes.size(), pixels.data(), w, w * 4, h, TJPF_BGRX, 0);
            // The inner QImage only wraps pixels without copying, so that buffer must stay alive
            // and unchanged while the image is in use.
            const QImage scaled = QImage(pixels.data(), w, h, w * 4, QImage::Format_RGB32)
                                      .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // tjBufSize() gives the largest size the JPEG can take, which TJFLAG_NOREALLOC needs:
            // the library then writes into this vector's memory and never replaces it. size goes
            // in as the room there is and comes back as the bytes written.
            encoded.resize(tjBufSize(fitted.width(), fitted.height(), TJSAMP_420));
            unsigned char* out = encoded.data();
            unsigned long size = encoded.size();
            tjCompress2(encoder, scaled.constBits(), fitted.width(), static_cast<int>(scaled.bytesPerLine()), fitted.height(),
                        TJPF_BGRX, &out, &size, TJSAMP_420, 90, TJFLAG_NOREALLOC);
            QFile written(into + QStringLiteral("/%1.jpg").arg(i));
            if (written.open(QIODevice::WriteOnly)) {
                written.write(reinterpret_cast<const char*>(out), static_cast<qint64>(size));
                // flush() hands QFile's own buffer to the system first; fdatasync() can only put
                // on the disk what the system already has.
                written.flush();
                ::fdatasync(written.handle());
            }
        }
        tjDestroy(decoder);
        tjDestroy(encoder);
    };
    std::thread other(work);
    work();
    // The second thread's copy of work refers to next and to the parameters, so it has to end
    // before they go out of scope.
    other.join();
}

// The bytes of every file copied into the folder and put on the disk.
void copy_all(const QStringList& paths, const QString& into)
{
    for (int i = 0; i < paths.size(); ++i) {
        QFile file(paths[i]);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QFile written(into + QStringLiteral("/%1.jpg").arg(i));
        if (written.open(QIODevice::WriteOnly)) {
            written.write(bytes);
            written.flush();
            ::fdatasync(written.handle());
        }
    }
}

// The photo book's bound: each picture decoded at the DCT scale its page needs, fitted, and
// encoded as a JPEG once, one after another, as the book's one painter does.
void book_bound(const QStringList& paths, QSize page)
{
    for (const QString& path : paths) {
        // The box is the page's full width and half its height. The JPEG goes into memory, so no
        // disk write is part of this time.
        const shown_picture fitted = load_fitted(path, QSizeF(page.width(), page.height() / 2.0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        fitted.image.save(&buffer, "JPEG", 94);
    }
}

// The longest the event loop went without turning while an export ran on its thread.
double longest_stretch_ms(const archive_record& record, const export_options& options, const QString& into)
{
    // Answers no, -1 or an empty path at once, so that no dialog holds the loop up or waits for a
    // user.
    class silent_dialogs final : public dialogs {
    public:
        void information(QWidget*, const QString&, const QString&) override {}
        bool question(QWidget*, const QString&, const QString&) override { return false; }
        int choose(QWidget*, const QString&, const QString&, const QStringList&) override { return -1; }
        QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
        QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    } ask;
    QEventLoop loop;
    export_task* task = export_task::start(nullptr, ask, QStringLiteral("Export record"),
                                           [&](const export_progress& progress, const std::atomic<bool>& stop) {
                                               return export_record(record, options, into, progress, stop);
                                           });
    QObject::connect(task, &export_task::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    double longest = 0;
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(5);
    // A tick comes late when the loop is busy, so the distance between ticks shows the stall: an
    // idle loop gives about 5 ms, and one held for 40 ms gives at least 40.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - last) / 1e6);
        last = now;
    });
    tick.start();
    loop.exec();
    return longest;
}

}  // namespace

void bench_export(const QString& data)
{
    // Unset, zero, negative or not a number all fall back to 200.
    const int count = qEnvironmentVariableIntValue("KESTROVA_BENCH_EXPORT_PICTURES") > 0
                          ? qEnvironmentVariableIntValue("KESTROVA_BENCH_EXPORT_PICTURES")
                          : 200;
    const int rounds = 3;
    const QStringList paths = photos(data, count);
    const archive_record record = record_of(paths);
    QTemporaryDir out(QDir(data).filePath(QStringLiteral("export-out-XXXXXX")));
    const std::atomic<bool> never{false};
    // Has to be called after clear(), which removes the whole output folder along with its
    // subfolders.
    auto fresh = [&](const QString& name) {
        QDir(out.path()).mkpath(name);
        return out.path() + u'/' + name;
    };
    auto clear = [&] {
        QDir(out.path()).removeRecursively();
        QDir().mkpath(out.path());
    };

    std::printf("export: a record of %d photos of 24 megapixels, %d rounds side by side; load %s\n", count, rounds,
                qPrintable(load_average()));
    // Each contender empties the folder first, so neither finds files that the other or an earlier
    // round left.
    const std::vector<double> fitted = side_by_side(rounds, {
        [&] { clear(); export_record(record, {2048, false}, fresh(QStringLiteral("k")), {}, never); },
        [&] { clear(); turbo_fit_all(paths, 2048, fresh(QStringLiteral("t"))); },
    });
    std::printf("  fitted to 2048     Kestrova %8.0f ms   libjpeg-turbo on 2 threads %8.0f ms   ratio %.2f (goal 1.3)\n",
                fitted[0], fitted[1], fitted[0] / fitted[1]);
    const std::vector<double> stored = side_by_side(rounds, {
        [&] { clear(); export_record(record, {}, fresh(QStringLiteral("k")), {}, never); },
        [&] { clear(); copy_all(paths, fresh(QStringLiteral("c"))); },
    });
    std::printf("  as stored          Kestrova %8.0f ms   copying the bytes          %8.0f ms   ratio %.2f (goal 1.1)\n",
                stored[0], stored[1], stored[0] / stored[1]);
    // mid() gives fewer when the record has fewer than 50, and the printed count follows.
    const QStringList fifty = paths.mid(0, 50);
    const archive_record book_record = record_of(fifty);
    const QSize page = QPageSize(book_page_size()).sizePixels(book_dots_per_inch);
    // Set anew in each round, so the size printed is that of the last book written.
    qint64 book_bytes = 0;
    const std::vector<double> book = side_by_side(rounds, {
        [&] {
            clear();
            write_photo_book(book_record, out.path() + QStringLiteral("/book.pdf"), {}, never);
            book_bytes = QFileInfo(out.path() + QStringLiteral("/book.pdf")).size();
        },
        [&] { book_bound(fifty, page); },
    });
    std::printf("  photo book of %2d   Kestrova %8.0f ms   its bound                  %8.0f ms   ratio %.2f (goal 1.3); %lld bytes\n",
                static_cast<int>(fifty.size()), book[0], book[1], book[0] / book[1], static_cast<long long>(book_bytes));
    clear();
    const double stretch = longest_stretch_ms(record, {2048, false}, fresh(QStringLiteral("w")));
    std::printf("  the window's longest stretch without answering during the fitted export: %.1f ms (goal 50)\n", stretch);
    std::printf("  load after: %s\n", qPrintable(load_average()));
}
