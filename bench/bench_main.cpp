// Kestrova's benchmark: how fast a picture reaches the screen, how a search scales with the
// archive, and how the windows behave with a large archive. Every figure is a median of
// repeated runs measured side by side in one run of this program.
//
//   kestrova_bench [fit] [search] [scale] [quality] [limits] [import] [huge] [history] [backup] [viewer]   (all ten when none is named)
//   kestrova_bench peak kestrova|full <picture> <box width> <box height>   (used by fit)
//   kestrova_bench screen-archive <folder>   (used by the on-screen step measurement)
//   kestrova_bench screen-overlays-archive <screen folder> <folder> grid|eight   (the overlays on screen)
//   kestrova_bench region <picture>          (the zoom's region decode, for the same)
//   kestrova_bench turbo-fit <picture>...    (a fit not decoded ahead, for the same)
//   kestrova_bench first-open read|editor     (used by scale, in an archive's folder)
//   kestrova_bench import-run <how> <picture>...   (used by import)
//   kestrova_bench quit-while-decoding <picture>   (used by huge)

#include "bench/bench_archive.h"
#include "bench/bench_backup.h"
#include "bench/bench_grid.h"
#include "bench/bench_history.h"
#include "bench/bench_timing.h"
#include "bench/bench_import.h"
#include "bench/bench_machine.h"
#include "bench/bench_pictures.h"
#include "bench/bench_viewer.h"
#include "editor/editor_window.h"
#include "archive/picture_import.h"
#include "store/archive_store.h"
#include "store/remembered_view.h"
#include "tests/testing/bad_pictures.h"
#include "tests/testing/fixture.h"
#include "tests/testing/scripted_dialogs.h"
#include "ui/appearance.h"
#include "ui/long_texts.h"
#include "ui/text_box.h"
#include "ui/picture_label.h"
#include "pictures/picture_loading.h"
#include "pictures/picture_service.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include "pictures/picture_region.h"
#include "pictures/zoom_rules.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <turbojpeg.h>

#include <cstdio>
#include <jpeglib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

// libjpeg-turbo's own call at the scale Qt's reader decodes at, the smallest M/8 that still
// covers the fitted size, then the same smooth scale to it: what the reader costs on top.
QImage turbo_fit(const QString& path, QSize fitted)
{
    return turbo_decode(path, [fitted](QSize) { return fitted; })
        .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage full_fit(const QString& path, QSize fitted)
{
    QImageReader reader(path);
    return reader.read().scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Peak memory that one fit adds, measured in a fresh process of this program: in a process
// that has decoded pictures before, a fit is served from heap that is resident already.
double peak_in_fresh_process(const QString& how, const QString& path, QSizeF box)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("peak"), how, path, QString::number(box.width()), QString::number(box.height())});
    child.waitForFinished(60000);
    return child.readAllStandardOutput().trimmed().toDouble();
}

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
        const double bpp = QFileInfo(path).size() * 8.0 / (p.size.width() * double(p.size.height()));
        const bool jpeg = path.endsWith(QStringLiteral(".jpg"));
        for (const auto& box : boxes) {
            const QSize fitted = fit_size(p.size.width(), p.size.height(), box.box.width(), box.box.height());
            std::vector<std::function<void()>> contenders{[&] { (void)load_fitted(path, box.box); },
                                                          [&] { (void)full_fit(path, fitted); }};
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

void bench_search()
{
    std::printf("\n== Search: one key release (filter the remembered read, refill the list) against the bare read of\n"
                "   every record; and a key release after another connection wrote one row (median ms)\n");
    std::printf("%-9s %-16s %10s %11s %7s %14s %7s\n", "records", "search text", "bare view", "unchanged", "ratio",
                "after a write", "ratio");
    archive_dir archive;
    QWidget root;
    scripted_dialogs ask;
    for (int records : {10000, 100000}) {
        fill_archive(records, 1000);
        auto* editor = new editor_window({&root, &ask});
        auto* entry = editor->findChild<QLineEdit*>(QStringLiteral("entry_search_admin"));
        SQLite::Database other("data/kestrova.db", SQLite::OPEN_READWRITE);
        int writes = 0;
        const auto key_release = [&] {
            editor->check_search_admin();
            QCoreApplication::processEvents();
        };
        for (const QString& text : {QString(), QStringLiteral("lake"), QStringLiteral("trip 12"), QStringLiteral("12")}) {
            entry->setText(text);
            const int runs = records > 50000 ? 9 : 21;
            // The third contender times only the key release, not the other connection's write.
            std::vector<double> after_write;
            const std::vector<double> medians = side_by_side(
                runs, {[] { (void)store::view(); }, key_release, [&] {
                           other.exec("UPDATE archive SET content='written " + std::to_string(++writes) + "' WHERE id=1");
                           after_write.push_back(elapsed_ms(key_release));
                       }});
            const double bare = medians[0];
            const double unchanged = medians[1];
            const double changed = median(after_write);
            std::printf("%-9d %-16s %10.1f %11.1f %7.2f %14.1f %7.2f\n", records,
                        qPrintable(text.isEmpty() ? QStringLiteral("(empty: all)") : u'"' + text + u'"'), bare,
                        unchanged, unchanged / bare, changed, changed / bare);
        }
        delete editor;
    }
}

// In a fresh process of this program in the current folder, after a main window is shown:
// the bare read of every record, or the first editor opened (which reads them); in ms.
double first_open_in_fresh_process(const QString& what)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("first-open"), what});
    child.waitForFinished(120000);
    return child.readAllStandardOutput().trimmed().toDouble();
}

int first_open_command(const QString& what)
{
    QWidget main_window;
    main_window.resize(740, 566);
    main_window.show();
    QCoreApplication::processEvents();
    double ms = 0;
    if (what == QStringLiteral("read")) {
        ms = elapsed_ms([] { (void)store::view(); });
    } else {
        scripted_dialogs ask;
        ms = elapsed_ms([&] {
            auto* editor = new editor_window({&main_window, &ask});
            QCoreApplication::processEvents();
            delete editor;
        });
    }
    std::printf("%.1f\n", ms);
    return 0;
}

void bench_scale()
{
    std::printf("\n== Scale: 100 000 records and 1 000 pictures (median ms unless said)\n");
    archive_dir archive;
    for (int i = 0; i < 1000; ++i)
        write_photo_like(QStringLiteral("images/p%1.jpg").arg(i), {1600, 1200}, 100 + i);
    fill_archive(100000, 1000);
    picture_list all;
    for (int i = 0; i < 1000; ++i)
        all << QStringLiteral("./images/p%1.jpg").arg(i);
    store::insert(QStringLiteral("01.01.2026"), QStringLiteral("Every picture"), QString(), stored_picture_text(all));

    // The first window is timed as the first thing a fresh process does after showing its
    // main window, as a person's first open is; so is the bare read it is compared with. What
    // a process did before (its heap grown or given back) would otherwise weigh on the read.
    std::vector<double> bare_reads, first_editors;
    for (int round = 0; round < 5; ++round) {
        bare_reads.push_back(first_open_in_fresh_process(QStringLiteral("read")));
        first_editors.push_back(first_open_in_fresh_process(QStringLiteral("editor")));
    }
    const double bare_read = median(bare_reads);
    const double first_editor = median(first_editors);

    QWidget root;
    scripted_dialogs ask;
    viewer_hub hub;
    const double warm_read = median_ms(5, [] { (void)store::view(); });
    const auto open_editor_once = [&] {
        auto* editor = new editor_window({&root, &ask});
        QCoreApplication::processEvents();
        delete editor;
    };
    // This process's own first read, which the windows below share.
    (void)store::remembered_view().records();
    const double open_editor = median_ms(5, open_editor_once);
    auto* viewer = new viewer_window({&root, &ask}, hub);
    const double open_chooser = median_ms(5, [&] {
        auto* chooser = new record_chooser({&root, &ask}, hub);
        QCoreApplication::processEvents();
        delete chooser;
    });
    std::printf("the bare read of every record, first in a process  %8.1f\n", bare_read);
    std::printf("open the first editor, first in a process           %8.1f   (%.2fx the bare read)\n", first_editor,
                first_editor / bare_read);
    std::printf("the bare read in this process, after other work     %8.1f\n", warm_read);
    std::printf("open the editor again with every record             %8.1f\n", open_editor);
    std::printf("open the chooser with every record listed           %8.1f\n", open_chooser);

    auto* editor = new editor_window({&root, &ask});
    auto* entry = editor->findChild<QLineEdit*>(QStringLiteral("entry_search_admin"));
    entry->setText(QStringLiteral("Every"));
    const double search = median_ms(9, [&] {
        editor->check_search_admin();
        QCoreApplication::processEvents();
    });
    std::printf("search key release in the editor                    %8.1f\n", search);

    // Choose the record of 1 000 pictures and step through 500 of them with Next, each time
    // until the picture is on show, at a person's pace (300 ms apart) so that the next one is
    // decoded ahead meanwhile.
    editor->check_search_admin();
    auto* list = editor->findChild<QAbstractItemView*>(QStringLiteral("listbox_list_record_admin"));
    list->setCurrentIndex(list->model()->index(0, 0));
    auto* next = editor->findChild<QPushButton*>(QStringLiteral("button_next_admin"));
    auto* picture = editor->findChild<picture_label*>(QStringLiteral("image_label_admin"));
    std::vector<double> steps;
    long rss_after_10 = 0;
    for (int step = 1; step <= 500; ++step) {
        QTest::qWait(300);
        const auto start = clock_type::now();
        next->click();
        if (!QTest::qWaitFor([picture] { return !picture->waiting(); }, 10000))
            std::printf("step %d: no picture after 10 s\n", step);
        steps.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
        if (step == 10)
            rss_after_10 = status_kb("VmRSS:");
    }
    const long rss_after_500 = status_kb("VmRSS:");
    std::sort(steps.begin(), steps.end());
    std::printf("one step in the editor (1600x1200 JPEG)             %8.1f   (%s)\n", steps[steps.size() / 2],
                qPrintable(editor->findChild<QLabel*>(QStringLiteral("label_number_image_admin"))->text()));
    std::printf("memory after 10 steps                               %8.1f MB\n", rss_after_10 / 1024.0);
    std::printf("memory after 500 steps                              %8.1f MB   (growth %.1f MB)\n", rss_after_500 / 1024.0,
                (rss_after_500 - rss_after_10) / 1024.0);
    delete editor;
    delete viewer;
}

// Choosing a record whose title or description is long: the time from the choice until the
// window has been painted again, all of it on the GUI thread, so the longest time the window
// did not answer; then, in the editor, scrolling the description to its end. Between two timed
// choices a small record is chosen. Texts up to the widgets' limits are shown whole, longer
// ones in part.
void bench_limits()
{
    std::printf("\n== Long texts: choosing the record in the editor and in the viewer's chooser, until the window\n"
                "   is painted again, and scrolling the editor's description to its end (ms the window does not\n"
                "   answer, median / longest of 7; and the median of the GUI thread's own processor time)\n");
    print_machine();
    std::printf("%-36s %-8s %26s %26s %26s\n", "record", "shown", "editor: wall / longest, cpu", "viewer", "editor scroll");
    archive_dir archive;
    write_photo_like(QStringLiteral("images/a.jpg"), {800, 600}, 1);
    const QString picture = QStringLiteral("./images/a.jpg");
    struct text_case {
        const char* name;
        QString title;
        QString content;
    };
    const QString diary_line = QStringLiteral("we walked along the harbour and over the hills to the old lighthouse, "
                                              "where the wind came in from the sea; ")
                                   .repeated(2);
    const QString walk = QStringLiteral("a walk by the lake, the path through the reeds and back by the road\n");
    const std::vector<text_case> cases = {
        {"36 000-character travel diary", QStringLiteral("Diary"), (diary_line + u'\n').repeated(36'000 / (diary_line.size() + 1))},
        {"2 MB description of words", QStringLiteral("Words"), walk.repeated(2 * 1024 * 1024 / walk.size())},
        {"32 768 short lines", QStringLiteral("Lines"), QStringLiteral("a walk by the lake\n").repeated(32'768).chopped(1)},
        {"200 KB description without a blank", QStringLiteral("Run"), QString(200'000, u'y')},
        {"64 KB title of words", QStringLiteral("lake shore ").repeated(65'536 / 11), QStringLiteral("about it")},
        {"64 KB title without a blank", QString(65'536, u'x'), QStringLiteral("about it")},
        {"10 MB title of words", QStringLiteral("lake shore ").repeated(10'000'000 / 11), QStringLiteral("about it")},
        {"10 MB title without a blank", QString(10'000'000, u'x'), QStringLiteral("about it")},
        {"1 MB description without a blank", QStringLiteral("Long"), QString(1'000'000, u'y')},
        {"2 MB paragraph of words", QStringLiteral("Paragraph"), QStringLiteral("lake shore ").repeated(2'000'000 / 11)},
        {"5 MB description of words", QStringLiteral("Words"), QStringLiteral("a walk by the lake\n").repeated(5'000'000 / 19)},
        {"10 MB description without a blank", QStringLiteral("Longer"), QString(10'000'000, u'z')},
    };
    store::insert(QStringLiteral("01.01.2026"), QStringLiteral("Small"), QStringLiteral("small"), picture);
    for (const text_case& c : cases)
        store::insert(QStringLiteral("01.01.2026"), c.title, c.content, picture);

    QWidget root;
    scripted_dialogs ask;
    viewer_hub hub;
    auto* editor = new editor_window({&root, &ask});
    auto* viewer = new viewer_window({&root, &ask}, hub);
    auto* chooser = new record_chooser({&root, &ask}, hub, viewer);
    auto* editor_list = editor->findChild<QAbstractItemView*>(QStringLiteral("listbox_list_record_admin"));
    auto* chooser_list = chooser->findChild<QAbstractItemView*>(QStringLiteral("listbox_select"));
    auto* description = editor->findChild<QPlainTextEdit*>(QStringLiteral("textbox_admin"));
    auto* title = editor->findChild<QLineEdit*>(QStringLiteral("entry_title_admin"));
    editor->view_all_select_admin();
    chooser->view_all_select();
    // Rows are listed newest first in the chooser and, after "List of records", in the editor:
    // the small record is the last row.
    const int small_row = static_cast<int>(cases.size());
    const auto choose = [](QAbstractItemView* list, int row, QWidget* window) {
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        window->repaint();
    };
    const auto longest = [](const std::vector<double>& times) { return *std::max_element(times.begin(), times.end()); };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int row = static_cast<int>(cases.size() - 1 - i);
        std::vector<double> in_editor, in_viewer, scrolled, editor_cpu, viewer_cpu, scroll_cpu;
        // Wall time and the thread's own processor time of one timed step.
        const auto timed = [](std::vector<double>& wall, std::vector<double>& cpu, const std::function<void()>& body) {
            cpu.push_back(thread_cpu_ms([&] { wall.push_back(elapsed_ms(body)); }));
        };
        for (int run = 0; run < 7; ++run) {
            choose(editor_list, small_row, editor);
            timed(in_editor, editor_cpu, [&] { choose(editor_list, row, editor); });
            timed(scrolled, scroll_cpu, [&] {
                description->verticalScrollBar()->setValue(description->verticalScrollBar()->maximum());
                QCoreApplication::processEvents();
                editor->repaint();
            });
            choose(chooser_list, small_row, viewer);
            timed(in_viewer, viewer_cpu, [&] {
                choose(chooser_list, row, viewer);
                chooser->repaint();
            });
        }
        choose(editor_list, row, editor);
        const bool whole = title->text() == cases[i].title && description->toPlainText() == cases[i].content;
        std::printf("%-36s %-8s %7.1f / %7.1f, %6.1f %7.1f / %7.1f, %6.1f %7.1f / %7.1f, %6.1f\n", cases[i].name,
                    whole ? "whole" : "in part", median(in_editor), longest(in_editor), median(editor_cpu),
                    median(in_viewer), longest(in_viewer), median(viewer_cpu), median(scrolled), longest(scrolled),
                    median(scroll_cpu));
    }
    delete chooser;
    delete viewer;
    delete editor;

    // Why a plain text box: the same texts given to one of the editor's size and painted, against
    // a rich text box, which lays out from the top down to what is in view and on in the background.
    std::printf("\nA text given to a box of 470 x 166 and painted: plain text box / rich text box (ms, median of 5,\n"
                "side by side)\n");
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        text_box plain;
        QTextEdit rich;
        for (QAbstractScrollArea* box : {static_cast<QAbstractScrollArea*>(&plain), static_cast<QAbstractScrollArea*>(&rich)}) {
            box->setFixedSize(470, 166);
            box->show();
        }
        const QString& text = cases[i].content;
        const QTextOption::WrapMode wrap =
            has_unbroken_run(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
        plain.setWordWrapMode(wrap);
        rich.setWordWrapMode(wrap);
        const auto give = [&text](auto& box) {
            return [&] {
                box.setPlainText(text);
                QCoreApplication::processEvents();
                box.repaint();
                box.setPlainText(QString());
                QCoreApplication::processEvents();
            };
        };
        const std::vector<double> t = side_by_side(5, {give(plain), give(rich)});
        std::printf("%-36s %8.1f / %8.1f   (%.2fx)\n", cases[i].name, t[0], t[1], t[1] / t[0]);
    }
}

// A step while a 30000 x 30000 PNG is being decoded: how long until the next picture (a
// 24-megapixel JPEG) is on show, and the longest time the window's event loop did not run
// meanwhile, from the first request until the huge decode has ended.
void bench_huge(const QString& data)
{
    std::printf("\n== A step while a 30000 x 30000 PNG is decoded (ms; the window's longest pause is the longest\n"
                "   gap between two ticks of a 1 ms timer on its thread)\n");
    const QString huge = data + QStringLiteral("/huge-30000.png");
    if (!QFileInfo::exists(huge))
        write_flat_png(huge, {30000, 30000}, 3);
    const QString next = data + QStringLiteral("/huge-next.jpg");
    if (!QFileInfo::exists(next))
        write_photo_like(next, {6000, 4000}, 77);
    const QSizeF box(1320, 885);
    const double alone = elapsed_ms([&] { (void)load_fitted(huge, box); });
    std::printf("the 30000 x 30000 PNG decoded alone          %8.1f\n", alone);

    std::vector<double> shown, pauses;
    for (int round = 0; round < 5; ++round) {
        picture_label label(box.toSize());
        label.show();
        double longest = 0;
        auto last = clock_type::now();
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const auto now = clock_type::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        ticks.start(1);
        label.show_file(huge, box, "bench");
        if (!QTest::qWaitFor([] { return picture_service::decodes_running() > 0; }, 10000))
            std::printf("the huge decode never started\n");
        QTest::qWait(200);
        const auto start = clock_type::now();
        label.show_file(next, box, "bench");
        if (!QTest::qWaitFor([&] { return !label.waiting(); }, 120000))
            std::printf("the next picture never came\n");
        shown.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
        if (!QTest::qWaitFor([] { return picture_service::decodes_running() == 0; }, 120000))
            std::printf("the huge decode never ended\n");
        pauses.push_back(longest);
    }
    std::printf("the next picture on show after the step      %8.1f\n", median(shown));
    std::printf("the window's longest pause (median, max)     %8.1f %8.1f\n", median(pauses),
                *std::max_element(pauses.begin(), pauses.end()));

    // Quitting while the huge picture is decoded: a child process quits its event loop while
    // the decode runs; timed from its word that it quits until it has ended.
    std::vector<double> quits;
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("quit-while-decoding"), huge});
        child.waitForReadyRead(30000);
        const auto start = clock_type::now();
        child.waitForFinished(120000);
        quits.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    }
    std::printf("quitting mid-decode until the process ended  %8.1f\n", median(quits));
}

int quit_while_decoding_command(QApplication& app, const QString& huge)
{
    picture_label label(QSize(1320, 885));
    label.show_file(huge, QSizeF(1320, 885), "bench");
    if (!QTest::qWaitFor([] { return picture_service::decodes_running() > 0; }, 10000))
        return 1;
    QTest::qWait(500);
    std::puts("quitting");
    std::fflush(stdout);
    QTimer::singleShot(0, &app, &QApplication::quit);
    return leave_display_decodes(app.exec());
}

// The viewer's box on a 1920 x 1080 screen, in which the on-screen measurements show pictures.
const QSizeF screen_box(88 * 15.0, 59 * 15.0);

// libjpeg-turbo alone decoding a part of a JPEG at 1/denominator: the rows above it skipped,
// only its columns decoded (from the block boundary before them), nothing else done.
QImage turbo_region(const QString& path, QRect area, int denominator)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(denominator);
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    JDIMENSION x = static_cast<JDIMENSION>(area.x() / denominator);
    JDIMENSION width = static_cast<JDIMENSION>(area.width() / denominator);
    jpeg_crop_scanline(&info, &x, &width);
    jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(area.y() / denominator));
    QImage rows(static_cast<int>(width), area.height() / denominator, QImage::Format_RGB32);
    for (int row = 0; row < rows.height(); ++row) {
        JSAMPROW line = rows.scanLine(row);
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return rows;
}

// The part of a 6000 x 4000 photo that the viewer on a 1920 x 1080 screen decodes when 1 is
// pressed at the fit (100 % about the middle of its box), timed side by side: libjpeg-turbo
// alone, and Kestrova's region decode off screen.
int region_command(const QString& path)
{
    const QSize picture = stored_picture_size(path);
    const QSizeF box = screen_box;
    const QSize fitted = fit_size(picture.width(), picture.height(), box.width(), box.height());
    const zoom_view fit = centred_view(fit_scale(QSizeF(picture), QSizeF(fitted)), QSizeF(picture), box);
    const zoom_view zoomed = zoom_about(fit, 1.0, QPointF(box.width() / 2, box.height() / 2), QSizeF(picture), box);
    const QRect area = region_to_decode(zoomed, picture, box);
    const QSize pixels = region_pixels(area, zoomed.scale);
    const int denominator = covering_reduction(zoomed.scale);
    const std::vector<double> medians = side_by_side(
        15, {[&] { (void)turbo_region(path, area, denominator); }, [&] { (void)load_region(path, area, pixels); }});
    std::printf("region %d %d %d %d\nturbo_region_ms %.1f\nkestrova_region_ms %.1f\n", area.x(), area.y(), area.width(),
                area.height(), medians[0], medians[1]);
    return 0;
}

// Each picture decoded and fitted into the viewer's box on a 1920 x 1080 screen, side by side:
// libjpeg-turbo's own call at the same M/8 scale followed by the same smooth scale, and
// Kestrova's fit off screen. The reference for a picture that was not decoded ahead.
int turbo_fit_command(const QStringList& paths)
{
    std::vector<double> turbo, ours;
    for (int round = 0; round < 3; ++round) {
        for (const QString& path : paths) {
            const QSize stored = stored_picture_size(path);
            const QSize fitted = fit_size(stored.width(), stored.height(), screen_box.width(), screen_box.height());
            turbo.push_back(elapsed_ms([&] { (void)turbo_fit(path, fitted); }));
            ours.push_back(elapsed_ms([&] { (void)load_fitted(path, screen_box); }));
        }
    }
    std::printf("turbo_fit_ms %.1f\nkestrova_fit_ms %.1f\n", median(turbo), median(ours));
    return 0;
}

// The archive the on-screen measurements use, newest first as the chooser lists it:
//   "Eight photos"  eight 24-megapixel photos, each with a mark of its own colour in the middle;
//   "Next row"      one such photo, the row an arrow key reaches from the first;
//   200 fillers     which keep the far records far from the first rows;
//   "far 1".."far 6" one such photo each, found by a search.
// Prints three lines: the eight colours in order; the next row's colour; each far record's
// title and colour ("far 1=RRGGBB,far 2=..."). The pictures are kept between runs.
int screen_archive_command(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/images"));
    QDir().mkpath(folder + QStringLiteral("/data"));
    copy_program_pictures(folder + QStringLiteral("/image"));
    // Hues 45 degrees apart for the eight, and half-way between them for the others, so that
    // no two marks are near in colour.
    const auto photo = [&](const QString& name, unsigned seed, int hue, bool squares) {
        const QString path = QStringLiteral("./images/") + name;
        const QColor mark = QColor::fromHsv(hue, 255, 230);
        if (!QFileInfo::exists(folder + u'/' + path))
            write_photo_like(folder + u'/' + path, {6000, 4000}, seed, mark, squares);
        return std::pair{path, mark.name().mid(1)};
    };
    QStringList paths, colours;
    for (int i = 0; i < 8; ++i) {
        const auto [path, colour] = photo(QStringLiteral("photo%1.jpg").arg(i + 1), 500 + i, i * 45, i == 0);
        paths << path;
        colours << colour;
    }
    const auto next = photo(QStringLiteral("next.jpg"), 520, 22, false);
    std::vector<std::pair<QString, QString>> far_photos;
    for (int i = 1; i <= 6; ++i)
        far_photos.push_back(photo(QStringLiteral("far%1.jpg").arg(i), 530 + i, 22 + i * 45, false));

    QFile::remove(folder + QStringLiteral("/data/kestrova.db"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    store::connect();
    QStringList far;
    for (int i = 1; i <= 6; ++i) {
        const QString title = QStringLiteral("far %1").arg(i);
        store::insert(QStringLiteral("01.12.2026"), title, QString(), stored_picture_text({far_photos[i - 1].first}));
        far << title + u'=' + far_photos[i - 1].second;
    }
    for (int i = 0; i < 200; ++i)
        store::insert(QStringLiteral("10.12.2026"), QStringLiteral("Filler %1").arg(i), QString(),
                      stored_picture_text({paths[i % 8]}));
    store::insert(QStringLiteral("17.12.2026"), QStringLiteral("Next row"), QString(), stored_picture_text({next.first}));
    store::insert(QStringLiteral("17.12.2026"), QStringLiteral("Eight photos"), QString(), stored_picture_text(paths));
    QDir::setCurrent(previous);
    std::printf("%s\n%s\n%s\n", qPrintable(colours.join(u',')), qPrintable(next.second), qPrintable(far.join(u',')));
    return 0;
}

// The archives the overlays are measured in, each of one record and the program's pictures in
// folder: "grid" a record of the 200 grid photos, which it prints the marks of in order;
// "eight" the eight photos of the screen archive (screen-archive writes them first) under the
// images folder shared with it.
int screen_overlays_archive_command(const QString& shared, const QString& folder, const QString& which)
{
    QDir().mkpath(folder + QStringLiteral("/data"));
    copy_program_pictures(folder + QStringLiteral("/image"));
    QStringList paths, colours;
    if (which == QStringLiteral("grid")) {
        const QStringList photos = grid_photos(shared + QStringLiteral("/images"), 200);
        for (int i = 0; i < photos.size(); ++i) {
            paths << QStringLiteral("./images/") + QFileInfo(photos[i]).fileName();
            colours << grid_mark(i).name().mid(1);
        }
    } else {
        for (int i = 1; i <= 8; ++i)
            paths << QStringLiteral("./images/photo%1.jpg").arg(i);
    }
    QFile::remove(folder + QStringLiteral("/data/kestrova.db"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    store::connect();
    store::insert(QStringLiteral("17.12.2026"), which == QStringLiteral("grid") ? QStringLiteral("Two hundred photos") : QStringLiteral("Eight photos"), QString(), stored_picture_text(paths));
    QDir::setCurrent(previous);
    if (!colours.isEmpty())
        std::printf("%s\n", qPrintable(colours.join(u',')));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    apply_dark_appearance(app);
    configure_picture_reading();
    if (app.arguments().value(1) == QStringLiteral("peak"))
        return peak_command(app.arguments());
    if (app.arguments().value(1) == QStringLiteral("import-run"))
        return import_run_command(app.arguments());
    if (app.arguments().value(1) == QStringLiteral("quit-while-decoding"))
        return quit_while_decoding_command(app, app.arguments().value(2));
    if (app.arguments().value(1) == QStringLiteral("screen-archive"))
        return screen_archive_command(app.arguments().value(2));
    if (app.arguments().value(1) == QStringLiteral("screen-overlays-archive"))
        return screen_overlays_archive_command(app.arguments().value(2), app.arguments().value(3),
                                               app.arguments().value(4));
    if (app.arguments().value(1) == QStringLiteral("region"))
        return region_command(app.arguments().value(2));
    if (app.arguments().value(1) == QStringLiteral("first-open"))
        return first_open_command(app.arguments().value(2));
    if (app.arguments().value(1) == QStringLiteral("turbo-fit"))
        return turbo_fit_command(app.arguments().mid(2));
    QStringList sections = app.arguments().mid(1);
    if (sections.isEmpty())
        sections = {QStringLiteral("fit"), QStringLiteral("search"), QStringLiteral("scale"), QStringLiteral("quality"),
                    QStringLiteral("limits"), QStringLiteral("import"), QStringLiteral("huge"), QStringLiteral("history"),
                    QStringLiteral("backup"), QStringLiteral("viewer")};

    const QString data = QDir::current().absoluteFilePath(QStringLiteral("bench-data"));
    QDir().mkpath(data);
    std::printf("Kestrova benchmark; Qt %s\n", qVersion());
    if (sections.contains(QStringLiteral("fit")))
        bench_fit(data);
    if (sections.contains(QStringLiteral("search")))
        bench_search();
    if (sections.contains(QStringLiteral("scale")))
        bench_scale();
    if (sections.contains(QStringLiteral("quality")))
        bench_quality(data);
    if (sections.contains(QStringLiteral("limits")))
        bench_limits();
    if (sections.contains(QStringLiteral("import")))
        bench_import(data);
    if (sections.contains(QStringLiteral("huge")))
        bench_huge(data);
    if (sections.contains(QStringLiteral("history")))
        bench_history();
    if (sections.contains(QStringLiteral("backup")))
        bench_backup();
    if (sections.contains(QStringLiteral("viewer")))
        bench_viewer(data);
    return 0;
}
