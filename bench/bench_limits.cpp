/*
 * Fills a temporary archive with one small record and a dozen long ones, then times choosing each
 * long one in the editor and in the viewer's chooser. The lists show the newest record first, so
 * the order of insertion decides which row a case is found at. Once the windows are deleted, the
 * first four descriptions are given to a plain and a rich text box in turn. Each timed step ends
 * in a repaint, which draws at once, so the figures include the painting.
 */
#include "bench/bench_limits.h"

#include "bench/bench_archive.h"
#include "bench/bench_machine.h"
#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "editor/editor_window.h"
#include "store/archive_store.h"
#include "tests/testing/scripted_dialogs.h"
#include "ui/long_texts.h"
#include "ui/text_box.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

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
    // Declared before the windows and the stores' calls, so it outlives everything in this
    // function that works on the archive.
    archive_dir archive;
    write_photo_like(QStringLiteral("images/a.jpg"), {800, 600}, 1);
    const QString picture = QStringLiteral("./images/a.jpg");
    // The name is the first column of the printed table. Title and content are stored as they
    // stand and later compared with what the editor's boxes hold.
    struct text_case {
        const char* name;
        QString title;
        QString content;
    };
    // The sentence has 107 characters, so the doubled line has 214, and 215 with its line break.
    // 36 000 / 215 rounds down to 167 lines, which is 35 905 characters; the sizes in the names
    // below are rounded in the same way.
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
    // Inserted ahead of the cases, which makes it the oldest record and puts it below them in both
    // lists.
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
    // ClearAndSelect leaves exactly one row selected, and the change of selection is what makes
    // the window show the record. Events queued by it are handled before the repaint, so the
    // picture painted is the finished one. The window to paint is passed in, as the chooser's list
    // shows its record in the viewer.
    const auto choose = [](QAbstractItemView* list, int row, QWidget* window) {
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        window->repaint();
    };
    const auto longest = [](const std::vector<double>& times) { return *std::max_element(times.begin(), times.end()); };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The newest record is in row 0, so the cases run backwards: with 12 of them, case 0 is in
        // row 11 and case 11 in row 0, while the small record is in row 12.
        const int row = static_cast<int>(cases.size() - 1 - i);
        std::vector<double> in_editor, in_viewer, scrolled, editor_cpu, viewer_cpu, scroll_cpu;
        // Wall time and the thread's own processor time of one timed step.
        const auto timed = [](std::vector<double>& wall, std::vector<double>& cpu, const std::function<void()>& body) {
            // The two clocks are nested around a single run of the body, so both figures describe
            // the same step. Processor time well below the wall time means that the thread was
            // waiting.
            cpu.push_back(thread_cpu_ms([&] { wall.push_back(elapsed_ms(body)); }));
        };
        for (int run = 0; run < 7; ++run) {
            // Untimed. Without it the row would still be selected from the run before, and
            // selecting it again would change nothing and measure nothing.
            choose(editor_list, small_row, editor);
            timed(in_editor, editor_cpu, [&] { choose(editor_list, row, editor); });
            // Has to follow the timed choice, since it scrolls the text which that choice put into
            // the box.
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
        // Both texts must equal the stored ones to count as whole; if either was shortened, the
        // row says "in part".
        const bool whole = title->text() == cases[i].title && description->toPlainText() == cases[i].content;
        std::printf("%-36s %-8s %7.1f / %7.1f, %6.1f %7.1f / %7.1f, %6.1f %7.1f / %7.1f, %6.1f\n", cases[i].name,
                    whole ? "whole" : "in part", median(in_editor), longest(in_editor), median(editor_cpu),
                    median(in_viewer), longest(in_viewer), median(viewer_cpu), median(scrolled), longest(scrolled),
                    median(scroll_cpu));
    }
    // The chooser was given the viewer, so it goes first. The windows are deleted before root, ask
    // and hub, which they were built on, leave their scope.
    delete chooser;
    delete viewer;
    delete editor;

    // Why a plain text box: the same texts given to one of the editor's size and painted, against
    // a rich text box, which lays out from the top down to what is in view and on in the background.
    std::printf("\nA text given to a box of 470 x 166 and painted: plain text box / rich text box (ms, median of 5,\n"
                "side by side)\n");
    // The diary, the words, the short lines and the run without a blank: the largest is about 2
    // MB, which keeps the rich text box's turns bearable.
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        text_box plain;
        QTextEdit rich;
        // The casts give the list a single element type. A fixed size makes both boxes lay out to
        // the same width.
        for (QAbstractScrollArea* box : {static_cast<QAbstractScrollArea*>(&plain), static_cast<QAbstractScrollArea*>(&rich)}) {
            box->setFixedSize(470, 166);
            box->show();
        }
        const QString& text = cases[i].content;
        // One wrap mode for both boxes, so that the difference measured comes from the kind of box
        // and not from where the lines break.
        const QTextOption::WrapMode wrap =
            has_unbroken_run(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
        plain.setWordWrapMode(wrap);
        rich.setWordWrapMode(wrap);
        // Generic because the two boxes have no setPlainText in common. The function returned
        // refers to the box and the text, which both live until side_by_side is done. Emptying the
        // box belongs to the timed body, so each turn starts from an empty box and both contenders
        // pay for the clearing.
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
        // The factor is rich over plain: 10 ms and 25 ms print as 2.50x.
        std::printf("%-36s %8.1f / %8.1f   (%.2fx)\n", cases[i].name, t[0], t[1], t[1] / t[0]);
    }
}
