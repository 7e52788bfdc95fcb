/*
 * Measures windows and searches on an archive of a million records, which is filled once and then
 * used by every part. The first openings are timed in child processes that report three figures on
 * standard output; key releases, scrolling and choosing are timed in windows of this process.
 * After those windows are deleted, the bare title filters are compared, and last the Find index is
 * built and queried. The database paths are relative, so the current folder must stay the
 * archive's throughout.
 */
#include "bench/bench_million.h"

#include "bench/bench_archive.h"
#include "bench/bench_pictures.h"
#include "bench/bench_timing.h"
#include "editor/editor_window.h"
#include "store/archive_store.h"
#include "store/find_index.h"
#include "store/listed_records.h"
#include "store/record_search.h"
#include "tests/testing/scripted_dialogs.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int million = 1000000;

// Takes its own copy to sort, so the caller's order is kept. For 15 times and a share of 0.9 the
// index is 13.5 rounded down to 13, the 14th smallest. The bound keeps a share of 1 on the last
// element, and an empty list gives 0.
double percentile(std::vector<double> times, double share)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))];
}

void print_load(const char* when)
{
    QFile load(QStringLiteral("/proc/loadavg"));
    load.open(QIODevice::ReadOnly);
    std::printf("(load %s: %s)\n", when, load.readAll().trimmed().left(14).constData());
}

// The key release as a person makes it: the search, the list refilled and drawn.
double key_release(QLineEdit* entry, const std::function<void()>& check)
{
    // The check is called directly, with the text already in the entry. repaint draws at once, and
    // processEvents then runs what the search has queued, so that this is counted too.
    return elapsed_ms([&] {
        check();
        entry->window()->repaint();
        QCoreApplication::processEvents();
    });
}

// The plain rule on the records read whole, as the searches ran before: the contender the
// packed titles are measured against, besides SQLite's trigram index.
std::size_t plain_search(const std::vector<archive_record>& records, const QString& text)
{
    std::size_t kept = 0;
    // Goes through every record without stopping early, so the cost depends on the size of the
    // archive more than on the number of matches.
    for (const archive_record& record : records)
        kept += editor_matches(record, text) ? 1 : 0;
    return kept;
}

}  // namespace

// Prints the editor's ms, the chooser's ms and the resident MB on one line, parted by single
// blanks. bench_million splits its child's output in that form, so other output on this stream
// would spoil the reading.
int million_windows_command(const QStringList&)
{
    // In a fresh process, as a person opens them: the editor, a search, the viewer with its
    // chooser, a search there, a row chosen; the time to the first rows and the memory after.
    QWidget root;
    root.resize(740, 566);
    root.show();
    QCoreApplication::processEvents();
    scripted_dialogs ask;
    viewer_hub hub;
    editor_window* editor = nullptr;
    const double editor_open = elapsed_ms([&] {
        editor = new editor_window({&root, &ask});
        editor->show();
        QCoreApplication::processEvents();
    });
    auto* entry = editor->findChild<QLineEdit*>(QStringLiteral("entry_search_admin"));
    entry->setText(QStringLiteral("lake 12"));
    editor->check_search_admin();
    // Made outside the timed steps, so the chooser's figure does not include the viewer it needs.
    auto* viewer = new viewer_window({&root, &ask}, hub);
    record_chooser* chooser = nullptr;
    const double chooser_open = elapsed_ms([&] {
        chooser = new record_chooser({&root, &ask}, hub, viewer);
        QCoreApplication::processEvents();
    });
    chooser->findChild<QLineEdit*>(QStringLiteral("entry_select"))->setText(QStringLiteral("05.06"));
    chooser->check_select();
    QCoreApplication::processEvents();
    // The kernel counts in kB, so 512 000 is printed as 500.0. It is read at the end, while the
    // windows and the results of both searches are still held.
    std::printf("%.1f %.1f %.1f\n", editor_open, chooser_open, status_kb("VmRSS:") / 1024.0);
    return 0;
}

void bench_million()
{
    std::printf("\n== A million records: titles of four words, descriptions of 75 characters, three pictures each\n");
    print_load("before");
    archive_dir archive;
    fill_archive(million, 1000);

    std::vector<double> editor_opens, chooser_opens, memory;
    // A first opening happens once in a process, so each round starts a new one. The child
    // inherits the current folder and with it the archive. It has 600 000 ms, ten minutes, to
    // finish.
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("million-windows")});
        child.waitForFinished(600000);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        // A run that did not print exactly three figures is left out of all three lists, which
        // keeps them the same length.
        if (figures.size() == 3) {
            editor_opens.push_back(figures[0].toDouble());
            chooser_opens.push_back(figures[1].toDouble());
            memory.push_back(figures[2].toDouble());
        }
    }
    std::printf("first editor of a process, its first rows shown (ms)      %8.1f\n", median(editor_opens));
    std::printf("the chooser then, its first rows shown (ms)               %8.1f\n", median(chooser_opens));
    std::printf("resident after the editor, viewer, chooser, two searches  %8.1f MB\n", median(memory));

    QWidget root;
    scripted_dialogs ask;
    viewer_hub hub;
    auto* editor = new editor_window({&root, &ask});
    editor->show();
    auto* viewer = new viewer_window({&root, &ask}, hub);
    auto* chooser = new record_chooser({&root, &ask}, hub, viewer);
    QCoreApplication::processEvents();
    auto* editor_entry = editor->findChild<QLineEdit*>(QStringLiteral("entry_search_admin"));
    auto* chooser_entry = chooser->findChild<QLineEdit*>(QStringLiteral("entry_select"));

    std::printf("\nA key release to the list drawn, 15 rounds (ms):\n%-22s %9s %7s %9s %7s %9s\n", "search text",
                "editor", "p90", "chooser", "p90", "rows");
    for (const char* text : {"l", "lake", "trip 12", "12", "05.06.2012", "999999", "zebra", ""}) {
        const QString query = QString::fromUtf8(text);
        std::vector<double> in_editor, in_chooser;
        // Editor and chooser take turns within a round, so a change in the machine's speed falls
        // on both. The texts are set before the clock starts.
        for (int round = 0; round < 15; ++round) {
            editor_entry->setText(query);
            chooser_entry->setText(query);
            in_editor.push_back(key_release(editor_entry, [&] { editor->check_search_admin(); }));
            in_chooser.push_back(key_release(chooser_entry, [&] { chooser->check_select(); }));
        }
        // The row count is read after the last round, from the editor's list alone.
        const auto* list = editor->findChild<QAbstractItemView*>(QStringLiteral("listbox_list_record_admin"));
        std::printf("%-22s %9.1f %7.1f %9.1f %7.1f %9d\n", qPrintable(u'"' + query + u'"'), median(in_editor),
                    percentile(in_editor, 0.9), median(in_chooser), percentile(in_chooser, 0.9),
                    list->model()->rowCount());
    }

    // Every record listed; the last row scrolled to, and a row chosen (its description read by id).
    editor_entry->clear();
    editor->view_all_select_admin();
    auto* list = editor->findChild<QAbstractItemView*>(QStringLiteral("listbox_list_record_admin"));
    // The body jumps to the end and back and draws twice, so the median is halved: 12 ms for both
    // is given as 6 ms for one.
    const double to_last = median_ms(9, [&] {
        list->scrollToBottom();
        list->viewport()->repaint();
        list->scrollToTop();
        list->viewport()->repaint();
    }) / 2;
    std::vector<double> chosen;
    // Rows 0, 50 000 and so on up to 700 000, all inside the million. Each is chosen once, so no
    // choice falls on the row already current.
    for (int row = 0; row < 15; ++row) {
        const QModelIndex index = list->model()->index(row * 50000, 0);
        chosen.push_back(elapsed_ms([&] {
            list->scrollTo(index);
            list->setCurrentIndex(index);
            QCoreApplication::processEvents();
        }));
    }
    std::printf("\nscroll to the last row and draw it (ms)                   %8.1f\n", to_last);
    std::printf("choose a row far down, its record read by id (ms)         %8.1f   p90 %.1f\n", median(chosen),
                percentile(chosen, 0.9));
    // The chooser goes before the viewer it was given.
    delete chooser;
    delete viewer;
    delete editor;

    // The candidates for the searches, interleaved: the packed lower-cased titles scanned with
    // memmem on two cores, SQLite's trigram index, and the plain rule on the records read whole.
    std::printf("\nSearch candidates, the filter alone, 9 rounds interleaved (median ms):\n%-14s %10s %10s %10s\n",
                "search text", "packed", "trigram", "plain");
    // Both forms are read before the comparison, so the timings below cover the filtering and not
    // the reading.
    const auto table = store::listed_records::read();
    const std::vector<archive_record> whole = store::view();
    {
        // The block closes this connection before the new file is opened for reading. The ids
        // become the rowids, so the trigram query can return its matches in the order of the
        // records' ids.
        SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
        db.exec("ATTACH DATABASE 'data/trigram.db' AS tri");
        db.exec("CREATE VIRTUAL TABLE tri.titles USING fts5(title, tokenize='trigram')");
        db.exec("INSERT INTO tri.titles (rowid, title) SELECT id, title FROM archive");
    }
    SQLite::Database trigram("data/trigram.db", SQLite::OPEN_READONLY);
    for (const char* text : {"l", "lake", "trip 12", "99999", "zebra"}) {
        const QString query = QString::fromUtf8(text);
        // Adding up the results gives the compiler no reason to drop a search as unused.
        std::size_t sink = 0;
        const std::vector<double> medians = side_by_side(
            9, {[&] { sink += editor_search(table, query).size(); },
                [&] {
                    // Prepared anew in each turn, so the figure includes SQLite's planning. The
                    // percent signs let the text stand anywhere in the title. A trigram index
                    // needs three characters to look up, so for "l" SQLite has to go through the
                    // whole table.
                    SQLite::Statement found(trigram, "SELECT rowid FROM titles WHERE title LIKE ? ORDER BY rowid DESC");
                    found.bind(1, "%" + query.toStdString() + "%");
                    while (found.executeStep())
                        ++sink;
                },
                [&] { sink += plain_search(whole, query); }});
        std::printf("%-14s %10.1f %10.1f %10.1f\n", qPrintable(u'"' + query + u'"'), medians[0], medians[1], medians[2]);
    }
    std::printf("the packed read holds %.1f MB; the records read whole hold far more\n", table->bytes_held() / 1048576.0);

    // Find: the index's first build against SQLite's own INSERT INTO fts SELECT of the same
    // rows into a file of its own, in turn; then queries.
    std::vector<double> builds, plain_builds;
    for (int round = 0; round < 3; ++round) {
        // Without its file the index is built from nothing in each round. The contender's file is
        // removed for the same reason, and because CREATE would fail on a table that exists. Both
        // builds alternate, so they share the machine's ups and downs.
        QFile::remove(QString::fromLatin1(store::find_index_path));
        builds.push_back(elapsed_ms([] { store::rebuild_find_index(); }));
        QFile::remove(QStringLiteral("data/plain-fts.db"));
        plain_builds.push_back(elapsed_ms([] {
            SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
            db.exec("ATTACH DATABASE 'data/plain-fts.db' AS plain");
            // With no rollback journal and no waiting for the disk, the contender runs at its
            // quickest. A crash could ruin the file, which does not matter for one that is made
            // again in each round.
            db.exec("PRAGMA plain.journal_mode=OFF");
            db.exec("PRAGMA plain.synchronous=OFF");
            db.exec("CREATE VIRTUAL TABLE plain.words USING fts5(title, content, date UNINDEXED, "
                    "tokenize='unicode61 remove_diacritics 2')");
            db.exec("INSERT INTO plain.words (rowid, title, content, date) SELECT oid, title, content, date FROM archive");
        }));
    }
    // The factor is this index over SQLite's: 3000 ms against 2000 ms print as 1.50x, so below 1
    // means faster.
    std::printf("\nFind: the index's first build (ms)                        %8.0f   (%.2fx SQLite's own INSERT INTO fts "
                "SELECT, %.0f)\n",
                median(builds), median(builds) / median(plain_builds), median(plain_builds));
    std::printf("Find, 15 rounds (median ms, p90):\n");
    for (const char* text : {"lake", "trip 4242", "descr day", "record 123456", "zebra", "t"}) {
        std::vector<double> times;
        std::size_t found = 0;
        for (int round = 0; round < 15; ++round) {
            times.push_back(elapsed_ms([&] {
                // A text that matches too much ends in find_too_broad. It is caught inside the
                // timed body, so the time until the refusal is what counts, and the row shows 0
                // found.
                try {
                    found = store::find_records(QString::fromUtf8(text)).size();
                } catch (const store::find_too_broad&) {
                    found = 0;
                }
            }));
        }
        std::printf("  %-16s %8.1f %8.1f   (%zu shown)\n", text, median(times), percentile(times, 0.9), found);
    }
    print_load("after");
}
