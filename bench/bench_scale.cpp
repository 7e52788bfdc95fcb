#include "bench/bench_scale.h"

#include "bench/bench_archive.h"
#include "bench/bench_million.h"
#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "editor/editor_window.h"
#include "store/archive_store.h"
#include "store/remembered_view.h"
#include "tests/testing/scripted_dialogs.h"
#include "ui/picture_label.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// In a fresh process of this program in the current folder, after a main window is shown:
// the bare read of every record, or the first editor opened (which reads them); in ms.
double first_open_in_fresh_process(const QString& what)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("first-open"), what});
    child.waitForFinished(120000);
    return child.readAllStandardOutput().trimmed().toDouble();
}

}  // namespace

int first_open_command(const QStringList& arguments)
{
    const QString what = arguments.value(2);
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
    bench_million();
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
