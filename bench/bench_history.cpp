/*
 * Measures what the undo history adds to a write and how long an undo of a delete takes. For each
 * archive size, measure fills a fresh archive, brings one record to known values and fills the
 * history to its full length. It then times the plain statement and the recorded update in turn on
 * that same record. Last, it drives an editor window through deletes and undos of the record. The
 * writes depend on each other: each one must name the values that the write before it left.
 */
#include "bench/bench_history.h"

#include "bench/bench_archive.h"
#include "bench/bench_timing.h"
#include "editor/editor_window.h"
#include "store/history.h"
#include "tests/testing/scripted_dialogs.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

namespace {

// The checked write an editor made before it kept a history: the same statement, one
// connection, committed on its own.
void write_alone(std::int64_t id, const stored_fields& read, const stored_fields& written)
{
    // The connection is opened anew for every call, so its opening and closing are part of the
    // time measured. The path is relative to the working directory.
    SQLite::Database db("./data/kestrova.db", SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, 5000);
    SQLite::Statement statement(db,
                                "UPDATE archive SET date=?, title=?, content=?, picture=? "
                                "WHERE id=? AND date IS ? AND title IS ? AND content IS ? AND picture IS ?");
    // Parameters 1 to 4 are the new values, 5 is the id and 6 to 9 are the values read before. If
    // the record no longer holds those, the statement changes no row and raises no error.
    for (int i = 0; i < 4; ++i)
        statement.bind(i + 1, written[static_cast<std::size_t>(i)].bytes.toStdString());
    statement.bind(5, static_cast<int64_t>(id));
    for (int i = 0; i < 4; ++i)
        statement.bind(i + 6, read[static_cast<std::size_t>(i)].bytes.toStdString());
    statement.exec();
}

// Only the title varies. The other three values must equal those that measure sets with its own
// UPDATE, or the first checked write would not match the record.
stored_fields fields_of(const QString& title)
{
    return {stored_value::text(QStringLiteral("01.01.2026")), stored_value::text(title),
            stored_value::text(QStringLiteral("A description of a day out.")), stored_value::text(QStringLiteral("./images/p1.jpg"))};
}

void measure(int records)
{
    archive_dir archive;
    fill_archive(records, 1000);
    const std::int64_t id = records / 2;
    SQLite::Database("data/kestrova.db", SQLite::OPEN_READWRITE)
        .exec("UPDATE archive SET date='01.01.2026', title='t0', content='A description of a day out.', "
              "picture='./images/p1.jpg' WHERE id=" + std::to_string(id));
    // A history at its full length, as after a while of use: every write also forgets the oldest.
    int title = 0;
    // Chains the writes through one shared counter: the first reads t0 and writes t1, the second
    // reads t1 and writes t2. Both contenders go through it, so each finds the title the other has
    // just written.
    const auto next_write = [&](auto&& write) {
        const stored_fields read = fields_of(QStringLiteral("t%1").arg(title));
        ++title;
        write(read, fields_of(QStringLiteral("t%1").arg(title)));
    };
    for (int i = 0; i < store::history_length; ++i)
        next_write([&](const stored_fields& read, const stored_fields& written) {
            store::update_recorded(store::change_kind::update, id, read, written);
        });
    // The order of the contenders is the order of the results: writes[0] is the plain statement,
    // writes[1] the recorded update.
    const std::vector<double> writes = side_by_side(101, {
        [&] { next_write([&](const stored_fields& read, const stored_fields& written) { write_alone(id, read, written); }); },
        [&] {
            next_write([&](const stored_fields& read, const stored_fields& written) {
                store::update_recorded(store::change_kind::update, id, read, written);
            });
        },
    });
    std::printf("%7d records: one write alone %6.2f, with its undo entry %6.2f   (%.2fx)\n", records, writes[0], writes[1],
                writes[1] / writes[0]);

    // A record deleted in the editor, then brought back by its undo: timed from the undo until
    // the refreshed list shows the record chosen again.
    QWidget root;
    scripted_dialogs ask;
    editor_window editor({&root, &ask});
    auto* search = editor.findChild<QLineEdit*>(QStringLiteral("entry_search_admin"));
    auto* list = editor.findChild<QAbstractItemView*>(QStringLiteral("listbox_list_record_admin"));
    auto* delete_button = editor.findChild<QPushButton*>(QStringLiteral("button_remove_record_admin"));
    std::vector<double> undos;
    // Every round deletes the same record, so each relies on the undo of the round before having
    // brought it back.
    for (int round = 0; round < 11; ++round) {
        search->setText(QString::number(id));
        editor.check_search_admin();
        list->setCurrentIndex(list->model()->index(0, 0));
        QCoreApplication::processEvents();
        // The answer has to be in place before the click, because the delete asks its question
        // while the click is being handled.
        ask.answers = {true};
        delete_button->click();
        QCoreApplication::processEvents();
        // The events are processed inside the timed part, so that work the undo leaves in the
        // event queue counts too.
        undos.push_back(elapsed_ms([&] {
            editor.undo_admin();
            QCoreApplication::processEvents();
        }));
        if (!editor.selected_item_a() || editor.selected_item_a()->id != id)
            std::printf("the undo did not bring the record back\n");
        ask.take();
    }
    std::printf("%7d records: an undo of a delete, to the refreshed list with the record chosen %6.1f\n", records,
                median(undos));
}

}  // namespace

void bench_history()
{
    std::printf("\n== History of changes: a checked write with its undo entry beside the same write alone, taken in\n"
                "   turn (median ms of 101 each, a history of %d entries); an undo of a delete (median of 11)\n",
                store::history_length);
    measure(1000);
    measure(100000);
}
