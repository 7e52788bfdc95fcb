/*
 * Times one key release in the editor's search at two archive sizes and sets it against a plain
 * read of the records. Each size gets a newly filled archive and a new editor, and each search
 * text is then timed with the contenders taken in turn. A second SQLite connection to the same
 * database makes the outside writes that the last contender reacts to.
 */
#include "bench/bench_search.h"

#include "bench/bench_archive.h"
#include "bench/bench_timing.h"
#include "editor/editor_window.h"
#include "store/archive_store.h"
#include "tests/testing/scripted_dialogs.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QLineEdit>

#include <cstdio>
#include <string>
#include <vector>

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
        // Opened without the create flag, so the database file must exist by now.
        SQLite::Database other("data/kestrova.db", SQLite::OPEN_READWRITE);
        int writes = 0;
        // Events still queued after the search are run here too, so their cost counts.
        const auto key_release = [&] {
            editor->check_search_admin();
            QCoreApplication::processEvents();
        };
        for (const QString& text : {QString(), QStringLiteral("lake"), QStringLiteral("trip 12"), QStringLiteral("12")}) {
            entry->setText(text);
            // Both counts are odd, so the median is a true middle value: the fifth of 9, the
            // eleventh of 21.
            const int runs = records > 50000 ? 9 : 21;
            // The third contender times only the key release, not the other connection's write.
            std::vector<double> after_write;
            // medians[2] would include the write and goes unused; after_write holds the release
            // alone.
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
