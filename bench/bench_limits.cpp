#include "bench/bench_limits.h"

#include "bench/bench_archive.h"
#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "editor/editor_window.h"
#include "store/archive_store.h"
#include "tests/testing/scripted_dialogs.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>

#include <algorithm>
#include <cstdio>
#include <vector>

// Choosing a record whose title or description is megabytes long: the time from the choice
// until the window has been painted again, all of it on the GUI thread, so the longest time
// the window did not answer. Between two timed choices a small record is chosen.
void bench_limits()
{
    std::printf("\n== Texts of megabytes: choosing the record in the editor and in the viewer's chooser, until the\n"
                "   window is painted again (ms the window does not answer; median / longest of 7)\n");
    std::printf("%-34s %20s %20s\n", "record", "editor", "viewer");
    archive_dir archive;
    write_photo_like(QStringLiteral("images/a.jpg"), {800, 600}, 1);
    const QString picture = QStringLiteral("./images/a.jpg");
    struct text_case {
        const char* name;
        QString title;
        QString content;
    };
    const std::vector<text_case> cases = {
        {"10 MB title of words", QStringLiteral("lake shore ").repeated(10'000'000 / 11), QStringLiteral("about it")},
        {"10 MB title without a blank", QString(10'000'000, u'x'), QStringLiteral("about it")},
        {"1 MB description without a blank", QStringLiteral("Long"), QString(1'000'000, u'y')},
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
    auto* chooser = new record_chooser({&root, &ask}, hub, viewer->unit(), viewer);
    auto* editor_list = editor->findChild<QAbstractItemView*>(QStringLiteral("listbox_list_record_admin"));
    auto* chooser_list = chooser->findChild<QAbstractItemView*>(QStringLiteral("listbox_select"));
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
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int row = static_cast<int>(cases.size() - 1 - i);
        std::vector<double> in_editor, in_viewer;
        for (int run = 0; run < 7; ++run) {
            choose(editor_list, small_row, editor);
            in_editor.push_back(elapsed_ms([&] { choose(editor_list, row, editor); }));
            choose(chooser_list, small_row, viewer);
            in_viewer.push_back(elapsed_ms([&] {
                choose(chooser_list, row, viewer);
                chooser->repaint();
            }));
        }
        std::printf("%-34s %9.1f / %8.1f %9.1f / %8.1f\n", cases[i].name, median(in_editor),
                    *std::max_element(in_editor.begin(), in_editor.end()), median(in_viewer),
                    *std::max_element(in_viewer.begin(), in_viewer.end()));
    }
    delete chooser;
    delete viewer;
    delete editor;
}
