#include "bench/bench_import.h"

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

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

constexpr QSize picture_box{468, 317};
constexpr double full_size_mb = 6000.0 * 4000.0 * 4.0 / (1024.0 * 1024.0);

// The longest time between two ticks of a 5 ms timer on the window's thread: how long a
// window-manager ping would have waited at worst.
class answer_meter {
public:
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
        worst_ = std::max(worst_, clock_.elapsed() - last_);
        return static_cast<double>(worst_);
    }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

void wait_while_importing(const editor_window& editor)
{
    while (editor.importing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct run_figures {
    double total_ms = 0, gap_ms = 0, peak_mb = 0, imported = 0, cancel_ms = 0;
};

run_figures run_in_fresh_process(const QString& how, const QStringList& pictures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("import-run"), how} + pictures);
    child.waitForFinished(-1);
    const QList<QByteArray> values = child.readAllStandardOutput().trimmed().split(' ');
    run_figures figures;
    if (values.size() == 5)
        figures = {values[0].toDouble(), values[1].toDouble(), values[2].toDouble(), values[3].toDouble(), values[4].toDouble()};
    return figures;
}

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
        const QString path = folder + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0'));
        if (!QFileInfo::exists(path)) {
            write_photo_like(path, {6000, 4000}, 900 + static_cast<unsigned>(i));
            camera_tags tags;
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
    // Every large buffer a fresh mapping, so that it shows in the high-water mark.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const QString how = args.value(2);
    const QStringList pictures = args.mid(3);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("data"));
    QDir().mkpath(QStringLiteral("images"));
    copy_program_pictures(QStringLiteral("image"));
    store::connect();
    QWidget root;
    scripted_dialogs ask;
    auto* editor = new editor_window({&root, &ask});
    QCoreApplication::processEvents();

    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long before_kb = status_kb("VmRSS:");
    run_figures figures;
    QElapsedTimer total;
    answer_meter meter;
    total.start();
    if (how == QStringLiteral("one-at-a-time")) {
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
        ask.file_choices.push_back(pictures);
        editor->findChild<QPushButton*>(QStringLiteral("button_add_image_admin"))->click();
        if (how == QStringLiteral("cancel")) {
            auto* progress = editor->findChild<QProgressDialog*>(QStringLiteral("progress_import_admin"));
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
        figures.imported = static_cast<double>(editor->inventory().size());
    }
    figures.total_ms = static_cast<double>(total.elapsed());
    figures.gap_ms = meter.worst_ms();
    figures.peak_mb = static_cast<double>(status_kb("VmHWM:") - before_kb) / 1024.0;
    std::printf("%.1f %.1f %.1f %.0f %.1f\n", figures.total_ms, figures.gap_ms, figures.peak_mb, figures.imported,
                figures.cancel_ms);
    delete editor;
    return 0;
}

void bench_import(const QString& data)
{
    constexpr int count = 50;
    constexpr int rounds = 3;
    std::printf("\n== Import: %d camera JPEGs of 6000 x 4000 with Exif, into the editor (median of %d rounds side by side)\n",
                count, rounds);
    const QStringList photos = camera_photos(data, count);
    std::vector<double> total[2], gap[2], peak[2], imported[2];
    const char* const ways[2] = {"one-at-a-time", "one-go"};
    for (int round = 0; round < rounds; ++round)
        for (int way = 0; way < 2; ++way) {
            const run_figures run = run_in_fresh_process(QString::fromLatin1(ways[way]), photos);
            total[way].push_back(run.total_ms);
            gap[way].push_back(run.gap_ms);
            peak[way].push_back(run.peak_mb);
            imported[way].push_back(run.imported);
        }
    std::printf("%-44s %10s %12s %10s %12s %9s\n", "how", "total s", "longest gap", "peak MB", "(24 MP pics)", "imported");
    const char* const names[2] = {"one at a time on the window's thread", "in one go (two workers)"};
    for (int way = 0; way < 2; ++way)
        std::printf("%-44s %10.1f %9.0f ms %10.1f %12.2f %9.0f\n", names[way], median_of(total[way]) / 1000.0,
                    median_of(gap[way]), median_of(peak[way]), median_of(peak[way]) / full_size_mb, median_of(imported[way]));
    std::printf("one at a time / in one go: %.2f\n", median_of(total[0]) / median_of(total[1]));

    std::printf("\n== Import: one flat 16000 x 16000 PNG (one run each)\n");
    const QString huge = data + QStringLiteral("/flat-16000x16000.png");
    if (!QFileInfo::exists(huge))
        write_flat_png(huge, {16000, 16000}, QColor(30, 120, 60));
    const run_figures whole = run_in_fresh_process(QStringLiteral("one-go"), {huge});
    const run_figures cancelled = run_in_fresh_process(QStringLiteral("cancel"), {huge});
    std::printf("imported:  total %.1f s, longest gap %.0f ms, peak %.0f MB, %.0f imported\n", whole.total_ms / 1000.0,
                whole.gap_ms, whole.peak_mb, whole.imported);
    std::printf("cancelled when the progress dialog showed: total %.1f s, Cancel to the end %.0f ms, longest gap %.0f ms, "
                "peak %.0f MB, %.0f imported\n",
                cancelled.total_ms / 1000.0, cancelled.cancel_ms, cancelled.gap_ms, cancelled.peak_mb, cancelled.imported);
}
