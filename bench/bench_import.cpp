/*
 * Compares the editor's import of many camera photos with other ways of doing the same work, in
 * time, window pauses and memory. bench_import starts this program again for each measurement, so
 * that one run's memory does not count in another's peak. In the child, import_run_command sets up
 * an archive and an editor in a temporary folder, does the import in the way named and prints five
 * numbers. The parent reads them back into run_figures, so both sides must keep to the same order.
 * The bounds run as two children at once, each with half of the pictures.
 */
#include "bench/bench_import.h"

#include "bench/bench_import_contenders.h"
#include "bench/bench_load.h"
#include "bench/bench_pictures.h"
#include "editor/editor_window.h"
#include "tests/testing/importing.h"
#include "store/archive_store.h"
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"
#include "tests/testing/scripted_dialogs.h"
#include "ui/picture_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr QSize picture_box{468, 317};

// The longest time between two ticks of a 5 ms timer on the window's thread: how long a
// window-manager ping would have waited at worst.
class answer_meter {
public:
    // The callback keeps a pointer to this object, and both clocks start here, so the first gap
    // counts from the construction.
    answer_meter()
    {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(5);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
        clock_.start();
        tick_.start();
    }
    double worst_ms()
    {
        // Counts the gap still open as well, since a blocked thread gets no tick to record it.
        // With the last tick at 200 ms and the question asked at 950 ms, the result is at least
        // 750.
        worst_ = std::max(worst_, clock_.elapsed() - last_);
        return static_cast<double>(worst_);
    }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

// Sleeps until an event arrives rather than spinning, and goes on handling the window's events
// meanwhile, so the import can report back to the editor.
void wait_while_importing(const editor_window& editor)
{
    while (editor.importing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// What one run reports. The fields stand in the order in which the child prints them, which
// figures_of relies on when it fills them by position.
struct run_figures {
    double total_ms = 0, gap_ms = 0, peak_mb = 0, imported = 0, cancel_ms = 0;
};

run_figures figures_of(QProcess& child)
{
    // Waits without a limit, as a run may well take longer than the 30 seconds QProcess allows by
    // default.
    child.waitForFinished(-1);
    const QList<QByteArray> values = child.readAllStandardOutput().trimmed().split(' ');
    run_figures figures;
    // Output that is not exactly five values, as from a child that ended early, leaves all the
    // figures at zero.
    if (values.size() == 5)
        figures = {values[0].toDouble(), values[1].toDouble(), values[2].toDouble(), values[3].toDouble(), values[4].toDouble()};
    return figures;
}

void start_run(QProcess& child, const QString& how, const QStringList& pictures)
{
    // Errors go straight to the terminal, so that standard output holds nothing but the figures.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("import-run"), how} + pictures);
}

run_figures run_in_fresh_process(const QString& how, const QStringList& pictures)
{
    QProcess child;
    start_run(child, how, pictures);
    return figures_of(child);
}

// The bound an import's memory is measured against: libjpeg-turbo's own calls doing an import's
// work with buffers made once and reused for every picture: the whole decode, a fitted copy for
// the editor's box, an encode at quality 95, 4:2:0, and the file written. Two processes side
// by side, each with half the pictures, as the import's two workers share them; the bound is
// the sum of their peaks.
run_figures bound_side_by_side(const QStringList& pictures, const QString& how = QStringLiteral("turbo-bound"))
{
    // With an odd number the second half gets the extra picture: 5 are split into 2 and 3.
    const QStringList halves[2] = {pictures.mid(0, pictures.size() / 2), pictures.mid(pictures.size() / 2)};
    QProcess children[2];
    // Both are started before either is waited for, otherwise they would run one after the other.
    for (int i = 0; i < 2; ++i)
        start_run(children[i], how, halves[i]);
    run_figures sum;
    for (QProcess& child : children) {
        const run_figures one = figures_of(child);
        // The two run at the same time, so the slower one gives the time, while memory and
        // pictures add up. 12 s and 14 s make 14 s, but 150 MB and 160 MB make 310 MB. The gap is
        // not carried over and stays 0, as a bound has no window to answer for.
        sum.total_ms = std::max(sum.total_ms, one.total_ms);
        sum.peak_mb += one.peak_mb;
        sum.imported += one.imported;
    }
    return sum;
}

// One process of the bound: every picture read, decoded whole, fitted, encoded and written
// with libjpeg-turbo's own calls into buffers that are made once, at the first picture's size.
run_figures turbo_bound(const QStringList& pictures)
{
    // Only the count of pictures is filled in here. The caller measures time and memory around the
    // whole call.
    run_figures figures;
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    std::vector<unsigned char> file_bytes, pixels;
    // The encoder's worst case, made once and left untouched but for what an encode writes.
    std::unique_ptr<unsigned char[]> encoded;
    unsigned long encoded_room = 0;
    QImage fitted;
    for (const QString& path : pictures) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A vector keeps its memory when it shrinks or stays the same size, so a new allocation
        // happens only for a picture larger than those before it.
        file_bytes.resize(static_cast<std::size_t>(file.size()));
        file.read(reinterpret_cast<char*>(file_bytes.data()), file.size());
        int width = 0, height = 0, subsampling = 0, colours = 0;
        tjDecompressHeader3(decoder, file_bytes.data(), file_bytes.size(), &width, &height, &subsampling, &colours);
        pixels.resize(std::size_t(width) * height * 4);
        tjDecompress2(decoder, file_bytes.data(), file_bytes.size(), pixels.data(), width, width * 4, height, TJPF_BGRX, 0);
        // Wraps the decoded pixels without copying them, so the buffer must not be resized while
        // this image is in use. The encode below reads the same pixels at full size.
        const QImage whole(pixels.data(), width, height, width * 4, QImage::Format_RGB32);
        const QSize box = fit_size(width, height, picture_box.width(), picture_box.height());
        fitted = whole.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Replaced only when a picture needs more room than any before it. The array is not filled
        // with zeros, so pages that no encode reaches do not add to the resident memory.
        if (tjBufSize(width, height, TJSAMP_420) > encoded_room) {
            encoded_room = tjBufSize(width, height, TJSAMP_420);
            encoded.reset(new unsigned char[encoded_room]);
        }
        unsigned char* out = encoded.get();
        // Goes in as the room available and comes out as the length of the JPEG, which is what
        // gets written. TJFLAG_NOREALLOC keeps the encoder in this buffer, so out still points
        // into it afterwards.
        unsigned long size = encoded_room;
        tjCompress2(encoder, pixels.data(), width, width * 4, height, TJPF_BGRX, &out, &size, TJSAMP_420, 95,
                    TJFLAG_NOREALLOC);
        QFile written(QStringLiteral("images/") + QFileInfo(path).fileName());
        if (written.open(QIODevice::WriteOnly))
            written.write(reinterpret_cast<const char*>(out), static_cast<qint64>(size));
        figures.imported += 1;
    }
    tjDestroy(decoder);
    tjDestroy(encoder);
    return figures;
}

// Takes a copy because it sorts. With an even number of values it returns the upper of the middle
// two, so 1, 2, 3, 4 gives 3, and with none it returns 0.
double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

QStringList camera_photos(const QString& data, int count)
{
    const QString folder = data + QStringLiteral("/import-24mp");
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // Numbered from 1 with four digits: IMG_0001.JPG, IMG_0002.JPG and so on. Photos already
        // there are reused.
        const QString path = folder + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0'));
        if (!QFileInfo::exists(path)) {
            write_photo_like(path, {6000, 4000}, 900 + static_cast<unsigned>(i));
            camera_tags tags;
            // The picture's index serves as the minute, so the photos get different times in
            // ascending order. This gives a valid time for up to 60 photos; with 50 the last is
            // 10:49.
            tags.date_taken = QStringLiteral("2026:07:14 10:%1:00").arg(i, 2, 10, QChar(u'0'));
            add_camera_metadata(path, tags);
        }
        paths << path;
    }
    return paths;
}

}  // namespace

int import_run_command(const QStringList& args)
{
    // Arguments 0 and 1 are the program and "import-run", then come the way and the pictures.
    const QString how = args.value(2);
    const QStringList pictures = args.mid(3);
    QTemporaryDir dir;
    // From here on relative paths lead into the temporary folder, which is why this comes before
    // the archive's folders are made and the store is connected. The pictures' own paths have to
    // be absolute to be found after it.
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("data"));
    QDir().mkpath(QStringLiteral("images"));
    copy_program_pictures(QStringLiteral("image"));
    store::connect();
    QWidget root;
    scripted_dialogs ask;
    // Made for every way, the bounds included, so that they all start from the same memory. It is
    // deleted by hand before root and ask, which it was given, go out of scope.
    auto* editor = new editor_window({&root, &ask});
    QCoreApplication::processEvents();

    // Writing 5 to clear_refs makes Linux reset the peak resident size to the current one, so that
    // VmHWM leaves out the peak of the setup above.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    // Read after the reset and before any import work. The peak reported is how far VmHWM rises
    // above this value.
    const long before_kb = status_kb("VmRSS:");
    run_figures figures;
    QElapsedTimer total;
    answer_meter meter;
    total.start();
    if (how == QStringLiteral("turbo-bound")) {
        figures.imported = turbo_bound(pictures).imported;
    } else if (how == QStringLiteral("transform-bound")) {
        figures.imported = transform_bound(pictures);
    } else if (how == QStringLiteral("encoding-anew")) {
        figures.imported = import_encoding_anew(pictures);
    } else if (how == QStringLiteral("one-at-a-time")) {
        // As the editor imported before: each picture decoded, encoded, written and fitted on
        // the window's thread, the window answering only between two pictures.
        auto* label = editor->findChild<picture_label*>(QStringLiteral("image_label_admin"));
        for (const QString& picture : pictures) {
            const imported_picture imported = import_picture(picture, picture_box, 1.0);
            label->show_picture(imported.fitted, imported.path);
            figures.imported += 1;
            QCoreApplication::processEvents();
        }
    } else {
        // The choice has to be queued before the click, which asks for the files. Ways without a
        // branch of their own, such as "one-go", come through here.
        ask.file_choices.push_back(pictures);
        editor->findChild<QPushButton*>(QStringLiteral("button_add_image_admin"))->click();
        if (how == QStringLiteral("cancel")) {
            auto* progress = editor->findChild<QProgressDialog*>(QStringLiteral("progress_import_admin"));
            // A short import may be over before the dialog ever shows, so the loop also ends when
            // importing does, and the click is then left out.
            while (editor->importing() && !progress->isVisible())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QElapsedTimer cancelled;
            cancelled.start();
            if (editor->importing())
                progress->findChild<QPushButton*>()->click();
            wait_while_importing(*editor);
            figures.cancel_ms = static_cast<double>(cancelled.elapsed());
        }
        wait_while_importing(*editor);
        // Counts what the editor lists afterwards rather than what was asked for, so pictures that
        // were not imported show up as a lower number.
        figures.imported = static_cast<double>(editor->inventory().size());
    }
    figures.total_ms = static_cast<double>(total.elapsed());
    figures.gap_ms = meter.worst_ms();
    figures.peak_mb = static_cast<double>(status_kb("VmHWM:") - before_kb) / 1024.0;
    // The order and the single spaces are what figures_of expects. Printing comes before the
    // editor is deleted, and the figures were taken earlier still, so closing the window is not
    // measured.
    std::printf("%.1f %.1f %.1f %.0f %.1f\n", figures.total_ms, figures.gap_ms, figures.peak_mb, figures.imported,
                figures.cancel_ms);
    delete editor;
    return 0;
}

void bench_import(const QString& data)
{
    constexpr int count = 50;
    constexpr int rounds = 3;
    std::printf("\n== Import: %d camera JPEGs of 6000 x 4000 with Exif, into the editor (median of %d rounds, the "
                "contenders interleaved in each)\n",
                count, rounds);
    const QStringList photos = camera_photos(data, count);
    constexpr int ways = 4;
    std::vector<double> total[ways], gap[ways], peak[ways], imported[ways];
    // Each round runs every way once, so that a slow spell of the machine falls on all of them and
    // not on one.
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d, load %s\n", round + 1, qPrintable(load_average()));
        std::fflush(stdout);
        // The order here must match the names below, and the ratios at the end pick ways by
        // position: 0 is the import, 1 the anew encoding, 2 the transform bound.
        const run_figures runs[ways] = {
            run_in_fresh_process(QStringLiteral("one-go"), photos),
            run_in_fresh_process(QStringLiteral("encoding-anew"), photos),
            bound_side_by_side(photos, QStringLiteral("transform-bound")),
            bound_side_by_side(photos),
        };
        for (int way = 0; way < ways; ++way) {
            total[way].push_back(runs[way].total_ms);
            gap[way].push_back(runs[way].gap_ms);
            peak[way].push_back(runs[way].peak_mb);
            imported[way].push_back(runs[way].imported);
        }
    }
    std::printf("%-64s %8s %12s %9s %9s\n", "how", "total s", "longest gap", "peak MB", "imported");
    const char* const names[ways] = {
        "in one go, kept whole (two workers)",
        "as before: decoded and encoded anew at q95 (two threads)",
        "bound: tjTransform, reused buffers (two processes)",
        "bound: decode, fit, encode q95, reused buffers (two processes)",
    };
    // Each column has its own median, so the figures in one row may come from different rounds.
    // The two bounds show a gap of 0, because theirs is not collected.
    for (int way = 0; way < ways; ++way)
        std::printf("%-64s %8.1f %9.0f ms %9.1f %9.0f\n", names[way], median_of(total[way]) / 1000.0, median_of(gap[way]),
                    median_of(peak[way]), median_of(imported[way]));
    std::printf("kept whole / tjTransform bound, time: %.2f\n", median_of(total[0]) / median_of(total[2]));
    std::printf("kept whole / as before, time: %.2f\n", median_of(total[0]) / median_of(total[1]));
    std::printf("load after: %s\n", qPrintable(load_average()));

    std::printf("\n== Import: one flat 16000 x 16000 PNG (one run each)\n");
    const QString huge = data + QStringLiteral("/flat-16000x16000.png");
    if (!QFileInfo::exists(huge))
        write_flat_png(huge, {16000, 16000}, QColor(30, 120, 60));
    const run_figures whole = run_in_fresh_process(QStringLiteral("one-go"), {huge});
    // The same picture again in a process of its own, so the memory of the full import does not
    // count here. The time from Cancel to the end tells how soon the import lets go of a picture
    // it is working on.
    const run_figures cancelled = run_in_fresh_process(QStringLiteral("cancel"), {huge});
    std::printf("imported:  total %.1f s, longest gap %.0f ms, peak %.0f MB, %.0f imported\n", whole.total_ms / 1000.0,
                whole.gap_ms, whole.peak_mb, whole.imported);
    std::printf("cancelled when the progress dialog showed: total %.1f s, Cancel to the end %.0f ms, longest gap %.0f ms, "
                "peak %.0f MB, %.0f imported\n",
                cancelled.total_ms / 1000.0, cancelled.cancel_ms, cancelled.gap_ms, cancelled.peak_mb, cancelled.imported);
}
