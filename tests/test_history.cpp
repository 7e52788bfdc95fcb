// Every change made through an editor can be taken back and made again, also after a restart:
// the rows and the picture files come back byte for byte, a removed picture's file waits in the
// archive's trash, and an undo that would overwrite what changed meanwhile writes nothing.

#include "archive/trash.h"
#include "editor/history_texts.h"
#include "store/archive_store.h"
#include "store/history.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Every row as SQLite holds it (types and bytes), and every file of the images folder and of
// its trash with its bytes: two snapshots are equal only when nothing differs.
struct archive_snapshot {
    // One string per row: the id, then type and hex of the four other columns, joined with a bar.
    QStringList rows;
    // Keyed by file name, so a picture that comes back under another name counts as a difference
    // even when its bytes are the same.
    QMap<QString, QByteArray> images;
    // Only the bytes, without the names: trash_name_for puts a moment into a name, so a file
    // thrown away again by a redo may lie there under another one and must still compare equal.
    QList<QByteArray> trash;

    // The defaulted comparison covers the three members in turn and also gives the != that the
    // tests use. A member added later is compared without further work.
    bool operator==(const archive_snapshot&) const = default;
};

// Reads the disk afresh on each call, through a connection of its own, so it sees what was really
// written and not what an editor holds in memory. The paths are relative and depend on the current
// directory of the test.
archive_snapshot snapshot()
{
    archive_snapshot taken;
    SQLite::Database db("data/kestrova.db");
    // typeof stands beside hex because hex alone loses the type: NULL and an empty text both give
    // an empty string, and the number 12 and the text '12' both give 3132. The fixed order by id
    // makes two lists comparable.
    SQLite::Statement query(db, "SELECT id, typeof(date), hex(date), typeof(title), hex(title), typeof(content), "
                                "hex(content), typeof(picture), hex(picture) FROM archive ORDER BY id");
    while (query.executeStep()) {
        QStringList row;
        // Nine is the number of columns selected above: the id and four pairs. A column added to
        // the query needs this bound raised too, or it is left out of the comparison unnoticed.
        for (int i = 0; i < 9; ++i)
            row << QString::fromStdString(query.getColumn(i).getString());
        taken.rows << row.join(u'|');
    }
    // Directories are left out, so the trash folder inside images is not taken for a picture.
    // Hidden files are listed, so a temporary file left behind under a dotted name makes the
    // snapshots differ.
    for (const QString& name : QDir(QStringLiteral("images")).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QStringLiteral("images/") + name);
        file.open(QIODevice::ReadOnly);
        taken.images[name] = file.readAll();
    }
    QDir trash(QStringLiteral("images/") + trash_folder_name);
    for (const QString& name : trash.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(trash.filePath(name));
        file.open(QIODevice::ReadOnly);
        taken.trash << file.readAll();
    }
    return taken;
}

// A text for the failure message, not for comparing: it gives the rows in full, but the pictures
// by name and the trash by its number of files.
QString describe(const archive_snapshot& s)
{
    return s.rows.join(u'\n') + QStringLiteral("\nimages: ") + QStringList(s.images.keys()).join(u' ') +
           QStringLiteral("\ntrash files: %1").arg(s.trash.size());
}

// Plays another copy of the program: the statement goes straight to the database on a second
// connection, past the editor and its history.
void exec_sql(const char* sql)
{
    SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
    db.exec(sql);
}

// The editor in its window as a person has it: active, so that its keys reach it.
void activate(editor_window* editor)
{
    editor->activateWindow();
    // A failing QVERIFY leaves only this helper. The failure is recorded, but the calling test
    // goes on with its next line.
    QVERIFY(QTest::qWaitForWindowActive(editor));
}

// The widget that gets the key decides what is undone: a text field takes back its own typing,
// while the list and the buttons leave the key to the editor's history.
void undo_key(QWidget* from)
{
    QTest::keyClick(from, Qt::Key_Z, Qt::ControlModifier);
}

void redo_key(QWidget* from)
{
    QTest::keyClick(from, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// The texts of the list's menu, read while it is open; then the entry at choose is chosen
// with Enter, or the menu closed as Escape would.
QStringList menu_texts(QListView* list, QString* reader_name = nullptr, int choose = -1)
{
    QStringList texts;
    // The timer has to be set before the event is sent, because sending returns only once the menu
    // is closed. The lambda runs while the menu is open and fills the locals by reference, which
    // are still alive then.
    QTimer::singleShot(0, list, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without an open menu the texts stay empty, so the caller's comparison fails instead of a
        // null pointer being used.
        if (!menu)
            return;
        if (reader_name)
            *reader_name = menu->accessibleName();
        // The history's part of the menu, up to the ways out of the archive after its separator.
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                break;
            // The suffix puts text and state into one string, so that a single comparison also
            // covers whether the entry can be chosen.
            texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        // The menu must be ended on both paths, by closing it or by choosing an entry, or the call
        // that opened it would not return.
        if (choose < 0) {
            menu->close();
            return;
        }
        // The index counts every action of the menu, separators included; 0 is the undo entry and
        // 1 the redo entry.
        menu->setActiveAction(menu->actions().at(choose));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The event goes to the viewport, which is where a list view gets its context menu events. It
    // carries the same point twice, once in the viewport's own coordinates and once on the screen.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, list->viewport()->rect().center(),
                            list->viewport()->mapToGlobal(list->viewport()->rect().center()));
    QCoreApplication::sendEvent(list->viewport(), &event);
    return texts;
}

// The kinds of change that the first test makes, one for each row of its data.
enum class made { insert, update_typed_over_pictures, delete_record, move, removal_to_trash };

}  // namespace

// Lets the enum be the type of a test data column and be fetched with QFETCH. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(made)

class test_history : public QObject {
    Q_OBJECT
private slots:
    // The label is what the menu must offer right after the change. An update is named by the
    // title it wrote, \"Summer notes\", while a delete, which leaves no title behind, is named by
    // the one it removed.
    void each_change_is_undone_and_redone_byte_for_byte_data()
    {
        QTest::addColumn<made>("change");
        QTest::addColumn<QString>("label");
        QTest::newRow("insert") << made::insert << QStringLiteral("Undo insert of \"Winter\"");
        QTest::newRow("update, picture text typed over")
            << made::update_typed_over_pictures << QStringLiteral("Undo update of \"Summer notes\"");
        QTest::newRow("delete") << made::delete_record << QStringLiteral("Undo delete of \"Summer trip\"");
        QTest::newRow("move") << made::move << QStringLiteral("Undo move of a picture in \"Summer trip\"");
        QTest::newRow("removal, file to the trash")
            << made::removal_to_trash << QStringLiteral("Undo removal of a picture from \"Summer trip\"");
    }
    // Takes a snapshot before and after one change, then goes undo, redo, undo and compares the
    // disk with the matching snapshot each time. A last undo reaches the change made before it,
    // which shows that the steps are kept in order.
    void each_change_is_undone_and_redone_byte_for_byte()
    {
        QFETCH(made, change);
        QFETCH(QString, label);
        editor_case c;
        // A record that no step below touches: its row and file are in each snapshot, so an undo
        // that reached too far would show.
        store_record(QStringLiteral("Older"), {QStringLiteral("o.png")});
        // Three pictures that differ in size and colour, so their files differ in bytes and a
        // mix-up between them cannot pass as equal.
        c.import_all({c.source(QStringLiteral("a.png")), c.source(QStringLiteral("b.png"), {640, 480}, Qt::darkGreen),
                      c.source(QStringLiteral("c.png"), {320, 200}, Qt::darkRed)});
        c.type("entry_title_admin", QStringLiteral("Summer trip"));
        // Quotes of both kinds, a comma and a line break: characters that would be changed or lost
        // if a value were pasted into a statement or split on its way through the history.
        c.describe(QStringLiteral("Lake, \"sun\" and 'rain'\nsecond line"));
        c.click("button_insert_record_admin");
        c.choose(QStringLiteral("Summer trip"));
        // Empties the list of boxes shown so far, so that the later comparison sees only those of
        // the undo.
        c.ask.take();

        // Brings the form to the point just before the button is pressed and takes the snapshot
        // there. Typing into the fields stores nothing, so this is the state an undo has to
        // restore.
        const auto act = [&] {
            switch (change) {
            case made::insert:
                c.import(c.source(QStringLiteral("w.png"), {300, 300}, Qt::white));
                c.type("entry_title_admin", QStringLiteral("Winter"));
                return snapshot();  // the import's file is there before the insert
            case made::update_typed_over_pictures:
                c.type("entry_title_admin", QStringLiteral("Summer notes"));
                c.type("entry_images_admin", QStringLiteral("remember to buy film"));
                break;
            // Steps to the second picture, b.png, the one that is moved or removed below. It has a
            // neighbour on each side, so its place in the list has to be restored as well.
            case made::delete_record:
            case made::move:
            case made::removal_to_trash:
                c.click("button_next_admin");
                break;
            }
            return snapshot();
        };
        const archive_snapshot before = act();
        // Makes the change itself. Where the editor asks first, the answer is queued before the
        // click, as the question comes up during the click.
        switch (change) {
        case made::insert: c.click("button_insert_record_admin"); break;
        case made::update_typed_over_pictures: c.click("button_update_image_admin"); break;
        case made::delete_record:
            c.ask.answers = {true};
            c.click("button_remove_record_admin");
            break;
        case made::move: c.click("before_button"); break;
        case made::removal_to_trash:
            c.ask.answers = {true};
            c.click("button_remove_image_admin");
            break;
        }
        const archive_snapshot after = snapshot();
        // Guards the rest: had the click done nothing, both snapshots would be equal and every
        // comparison after an undo would pass without proving anything.
        QVERIFY(after != before);
        if (change == made::removal_to_trash) {
            QVERIFY(!after.images.contains(QStringLiteral("b.png")));
            // The trash must hold exactly one file, with the very bytes the picture had in the
            // images folder.
            QCOMPARE(after.trash, QList<QByteArray>{before.images[QStringLiteral("b.png")]});
        }
        c.ask.take();

        // value(0) gives an empty string for an empty menu, so a missing menu fails the comparison
        // and does not crash.
        QCOMPARE(menu_texts(c.list()).value(0), label);
        activate(c.editor);
        c.list()->setFocus();
        undo_key(c.list());
        QVERIFY2(snapshot() == before, qPrintable(describe(snapshot()) + QStringLiteral("\n--- expected\n") + describe(before)));
        // An undo that succeeds shows no box.
        QCOMPARE(c.ask.take(), QStringList());
        // The record that came back is chosen in the form.
        if (change != made::insert) {
            QCOMPARE(c.editor->selected_item_a()->title, QStringLiteral("Summer trip"));
            QCOMPARE(c.text("entry_title_admin"), QStringLiteral("Summer trip"));
            // In the update case this field held \"remember to buy film\", so the undo has to fill
            // the form from the record again, not only write the row.
            QCOMPARE(c.text("entry_images_admin"), QStringLiteral("./images/a.png, ./images/b.png, ./images/c.png"));
        }

        redo_key(c.list());
        QVERIFY2(snapshot() == after, qPrintable(describe(snapshot()) + QStringLiteral("\n--- expected\n") + describe(after)));
        undo_key(c.list());
        // The second undo shows that a redone change can be taken back like the first time, and
        // leaves the older insert as the next one.
        QVERIFY(snapshot() == before);
        // Further back: the insert of "Summer trip" itself.
        undo_key(c.list());
        QVERIFY(!c.rows().contains(QStringLiteral("Summer trip")));
        QVERIFY(c.rows().contains(QStringLiteral("Older")));
    }

    // The same key is pressed twice with a different widget in focus. In the title field it takes
    // back the typed characters and leaves the row alone; on a button it takes back the stored
    // update.
    void keys_in_a_text_field_undo_the_typing_only()
    {
        editor_case c;
        const std::int64_t id = store_record(QStringLiteral("Trip"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Trip"));
        c.type("entry_title_admin", QStringLiteral("Trip to the sea"));
        c.click("button_update_image_admin");
        c.ask.take();
        activate(c.editor);
        QLineEdit* title = c.entry("entry_title_admin");
        title->setFocus();
        // setText clears the field's own undo history, so the only thing left for the field to
        // take back is the \"!!\" typed next.
        title->setText(QStringLiteral("Trip to the sea"));
        QTest::keyClicks(title, QStringLiteral("!!"));
        undo_key(title);
        QCOMPARE(title->text(), QStringLiteral("Trip to the sea"));
        QCOMPARE(stored(id).title, QStringLiteral("Trip to the sea"));
        c.find<QPushButton>("button_list_records_admin")->setFocus();
        undo_key(c.find<QPushButton>("button_list_records_admin"));
        QCOMPARE(stored(id).title, QStringLiteral("Trip"));
    }

    // Each row gives a statement that another copy runs between the change and its undo, and the
    // box expected then, written as title, bar and text.
    void an_undo_over_a_row_changed_meanwhile_writes_nothing_and_says_why_data()
    {
        QTest::addColumn<QByteArray>("meanwhile");
        QTest::addColumn<QString>("box");
        // The statement changes the content, while the test typed only a new title. The undo is
        // refused all the same, so the check looks at more than the field that was edited.
        QTest::newRow("changed") << QByteArray("UPDATE archive SET content='typed in another copy'")
                                 << QStringLiteral("Undo|The record \"Trip to the sea\" was changed meanwhile, so nothing was undone.");
        QTest::newRow("deleted") << QByteArray("DELETE FROM archive")
                                 << QStringLiteral("Undo|The record \"Trip to the sea\" was deleted meanwhile, so nothing was undone.");
    }
    void an_undo_over_a_row_changed_meanwhile_writes_nothing_and_says_why()
    {
        QFETCH(QByteArray, meanwhile);
        QFETCH(QString, box);
        editor_case c;
        store_record(QStringLiteral("Trip"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Trip"));
        c.type("entry_title_admin", QStringLiteral("Trip to the sea"));
        c.click("button_update_image_admin");
        exec_sql(meanwhile.constData());
        // Taken after the outside change, so that equality further down means the refused undo
        // wrote nothing at all.
        const archive_snapshot changed = snapshot();
        c.ask.take();
        c.editor->undo_admin();
        QCOMPARE(c.ask.take(), QStringList{box});
        QVERIFY(snapshot() == changed);
        // The change stays the one an undo would take back.
        QCOMPARE(store::next_undo()->kind, store::change_kind::update);
    }

    // Deletes the same record twice. The first undo finds its id free and uses it; before the
    // second, another record takes the id, so the record comes back under a new one and the redo
    // has to follow it there.
    void a_deleted_record_comes_back_under_its_id_while_it_is_free()
    {
        editor_case c;
        store_record(QStringLiteral("One"), {QStringLiteral("a.png")});
        const std::int64_t id = store_record(QStringLiteral("Two"), {QStringLiteral("b.png")});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Two"));
        // Two answers, as the record is removed twice.
        c.ask.answers = {true, true};
        c.click("button_remove_record_admin");
        c.editor->undo_admin();
        QCOMPARE(stored(id).title, QStringLiteral("Two"));
        // No record is chosen before this click: the undo has left the one it brought back
        // selected.
        c.click("button_remove_record_admin");
        // Another copy takes the id meanwhile.
        const std::int64_t taken = store_record(QStringLiteral("Three"), {QStringLiteral("c.png")});
        // The rest depends on this: if the new record got another id, the number would still be
        // free and there would be no clash to test.
        QCOMPARE(taken, id);
        c.ask.take();
        c.editor->undo_admin();
        QCOMPARE(c.ask.take(),
                 QStringList{QStringLiteral("Undo|The record \"Two\" is back under the number 3, as its own number 2 was taken meanwhile.")});
        QCOMPARE(stored(3).title, QStringLiteral("Two"));
        QCOMPARE(stored(2).title, QStringLiteral("Three"));
        QCOMPARE(c.editor->selected_item_a()->id, 3);
        // Made again, the delete takes the record from where it came back.
        c.editor->redo_admin();
        // A row that is not there reads as an empty title. The redo must delete number 3; going by
        // the recorded number 2 would delete \"Three\" instead.
        QCOMPARE(stored(3).title, QString());
        QCOMPARE(stored(2).title, QStringLiteral("Three"));
    }

    // The first block goes from no history at all to one that a second window reads from disk. The
    // second starts with a history file that is not a database.
    void the_history_outlives_the_window_and_says_when_there_is_none()
    {
        {
            editor_case c;
            c.editor->undo_admin();
            QCOMPARE(c.ask.take(), QStringList{QStringLiteral("Undo|Nothing to undo.")});
            QCOMPARE(menu_texts(c.list()), (QStringList{QStringLiteral("Nothing to undo (off)"), QStringLiteral("Nothing to redo (off)")}));
            // Asking for an undo and opening the menu must not create the history file.
            QVERIFY(!QFile::exists(QString::fromLatin1(store::history_path)));
            const std::int64_t id = store_record(QStringLiteral("Trip"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
            c.click("button_list_records_admin");
            c.choose(QStringLiteral("Trip"));
            c.ask.answers = {true};
            // Private whatever the umask: SQLite alone would make the file 0666 here.
            const mode_t umask_before = ::umask(0);
            // This is the first recorded change, so the history file is made during this click. It
            // has to stay between the two umask calls for the check of the mode to mean anything.
            c.click("button_remove_record_admin");
            ::umask(umask_before);
            // The old window is destroyed before the new one is made, so nothing held in the
            // window itself can carry the history over.
            delete c.editor.data();
            // A new window in a new session of the program reads the same history.
            c.editor = new editor_window({&c.root, &c.ask});
            QString reader_name;
            QCOMPARE(menu_texts(c.list(), &reader_name),
                     (QStringList{QStringLiteral("Undo delete of \"Trip\""), QStringLiteral("Nothing to redo (off)")}));
            QCOMPARE(reader_name, QStringLiteral("Undo and redo"));
            // Chooses the first entry with Enter, so here the undo runs by way of the menu and not
            // by key or direct call.
            menu_texts(c.list(), nullptr, 0);
            QCOMPARE(stored(id).title, QStringLiteral("Trip"));
            QCOMPARE(menu_texts(c.list()).value(1), QStringLiteral("Redo delete of \"Trip\""));
            struct stat status {};
            QCOMPARE(::stat(store::history_path, &status), 0);
            // The mask drops the bits for the file type. With the umask at 0 nothing else takes
            // bits away, so 0600 must come from the program itself.
            QCOMPARE(status.st_mode & 0777, 0600u);
        }
        {
            // A damaged history: the archive still opens and is changed; undo starts afresh.
            editor_case c;
            store_record(QStringLiteral("Trip"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
            QFile damaged(QString::fromLatin1(store::history_path));
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            // A run of x does not begin with SQLite's header, so the file cannot be opened as a
            // database.
            damaged.write(QByteArray(4096, 'x'));
            damaged.close();
            c.editor->undo_admin();
            QCOMPARE(c.ask.take(), QStringList{QStringLiteral("Undo|Nothing to undo.")});
            c.click("button_list_records_admin");
            c.choose(QStringLiteral("Trip"));
            c.type("entry_title_admin", QStringLiteral("Trip 2"));
            c.click("button_update_image_admin");
            QCOMPARE(store::history_entries().size(), 1u);
            // The damaged file is set aside under a new name rather than deleted, and just once.
            QCOMPARE(QDir(QStringLiteral("data")).entryList({QStringLiteral("kestrova-history.db.damaged-*")}).size(), 1);
            c.editor->undo_admin();
            QCOMPARE(store::view().front().title, QStringLiteral("Trip"));
        }
    }

    // First the trash folder cannot be made, so the record changes while the file stays. Then the
    // file does reach the trash, and its return is tried with the old name taken and with the name
    // free.
    void a_removed_file_stays_when_the_trash_cannot_be_made_and_comes_back_only_into_a_free_name()
    {
        editor_case c;
        const std::int64_t id = store_record(QStringLiteral("Trip"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        // A file where the trash folder would be.
        QFile blocker(QStringLiteral("images/") + trash_folder_name);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Trip"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        const QStringList asked = c.ask.take();
        // Only the part before the first colon is compared, as the system's reason follows it and
        // is looked for on its own below.
        QCOMPARE(asked.value(2).section(u':', 0, 0), QStringLiteral("Remove the picture.|The picture's file was kept"));
        QVERIFY2(asked.value(2).contains(QStringLiteral("Not a directory")), qPrintable(asked.join(u'\n')));
        QVERIFY(QFile::exists(QStringLiteral("images/a.png")));
        // The record loses the picture even though its file could not be moved.
        QCOMPARE(stored(id).picture, QStringLiteral("./images/b.png"));
        // The file never left, so the undo has nothing to move.
        c.editor->undo_admin();
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.png, ./images/b.png"));

        QVERIFY(QFile::remove(QStringLiteral("images/") + trash_folder_name));
        c.choose(QStringLiteral("Trip"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QVERIFY(!QFile::exists(QStringLiteral("images/a.png")));
        // Another picture took the name meanwhile: it is not overwritten and nothing is undone.
        write_test_picture(QStringLiteral("images/a.png"), {10, 10}, Qt::yellow);
        const archive_snapshot meanwhile = snapshot();
        c.ask.take();
        // The question is answered by the text of the button to press.
        c.ask.choices = {QStringLiteral("Cancel")};
        c.editor->undo_admin();
        QCOMPARE(c.ask.take(), QStringList{QStringLiteral("?Undo|Nothing was undone: another file has taken the name "
                                                          "./images/a.png meanwhile.|Skip this change/Cancel")});
        // The snapshot holds the trash too, so this also shows that the removed picture still
        // waits there and the yellow one was left alone.
        QVERIFY(snapshot() == meanwhile);
        // Once the name is free again the undo goes through.
        QVERIFY(QFile::remove(QStringLiteral("images/a.png")));
        // The cancelled undo is still the next one, so no further step is needed before trying
        // again.
        c.editor->undo_admin();
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.png, ./images/b.png"));
        QVERIFY(QFile::exists(QStringLiteral("images/a.png")));
        // The file is moved back, not copied, so the trash is empty afterwards.
        QCOMPARE(QDir(QStringLiteral("images/") + trash_folder_name).entryList(QDir::Files).size(), 0);
    }

    void the_trash_is_emptied_of_what_lay_there_over_thirty_days()
    {
        work_dir dir;
        const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
        const QString trash = QStringLiteral("images/") + trash_folder_name;
        QVERIFY(QDir().mkpath(trash));
        // One file is a day past the limit, one lies a minute within it (29 days, 23 hours and 59
        // minutes) and one is a day old.
        const struct {
            QDateTime when;
            bool kept;
        } files[] = {{now.addDays(-31), false}, {now.addDays(-30).addSecs(60), true}, {now.addDays(-1), true}};
        for (const auto& file : files) {
            // The three files are written at practically the same time, so only the moment in
            // their names can tell them apart.
            QFile f(trash + u'/' + trash_name_for(QStringLiteral("./images/p.png"), file.when));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The longest name a file can have still fits with the moment before it.
        const QString longest = QString(251, u'n') + QStringLiteral(".jpg");
        const QString trashed = trash_name_for(QStringLiteral("./images/") + longest, now);
        QCOMPARE(QFile::encodeName(trashed).size(), 255);
        QVERIFY(trashed.endsWith(QStringLiteral("nnn.jpg")));
        // The moment must still be readable from a name that was cut.
        QCOMPARE(trashed_at(trashed), now);
        // A name of another form is judged by when it came in.
        QFile other(trash + QStringLiteral("/dropped by hand.png"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(empty_old_trash(now), 1);
        QCOMPARE(QDir(trash).entryList(QDir::Files).size(), 3);
        QCOMPARE(empty_old_trash(QDateTime::currentDateTime().addDays(31)), 3);
    }

    // The kind travels as an int and is cast back in the test, so the enum needs no declaration as
    // a metatype.
    void replay_labels_name_the_change_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("redo");
        QTest::newRow("insert") << int(store::change_kind::insert) << QStringLiteral("Summer trip")
                                << QStringLiteral("Undo insert of \"Summer trip\"") << QStringLiteral("Redo insert of \"Summer trip\"");
        // The line break becomes a space and the title is cut to 39 characters and an ellipsis, 40
        // in all.
        QTest::newRow("long title, line break")
            << int(store::change_kind::removal) << QStringLiteral("A very long title\nthat goes on and on and on and on")
            << QStringLiteral("Undo removal of a picture from \"A very long title that goes on and on a…\"")
            << QStringLiteral("Redo removal of a picture from \"A very long title that goes on and on a…\"");
    }
    void replay_labels_name_the_change()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, undo);
        QFETCH(QString, redo);
        store::change entry;
        entry.kind = static_cast<store::change_kind>(kind);
        // The fields stand in the order date, title, content, picture. The label needs the title
        // alone, so the last two are left at their defaults.
        entry.after = stored_fields{stored_value::text(QString()), stored_value::text(title), {}, {}};
        QCOMPARE(replay_label(entry, store::direction::undo), undo);
        QCOMPARE(replay_label(entry, store::direction::redo), redo);
    }

    // Writes through the store without an editor: five changes more than the history holds, then
    // one undo and a new change.
    void the_history_keeps_its_length()
    {
        work_dir dir;
        const std::int64_t id = store_record(QStringLiteral("Trip"), {QStringLiteral("a.png")});
        // The fields as the row holds them now; update_recorded is given them as the state before
        // the change.
        stored_fields fields = fields_as_read(stored(id));
        for (int i = 0; i < store::history_length + 5; ++i) {
            stored_fields next = fields;
            next[1] = stored_value::text(QStringLiteral("Trip %1").arg(i));
            QCOMPARE(store::update_recorded(store::change_kind::update, id, fields, next), store::write_result::written);
            // The next round has to start from what was just written.
            fields = next;
        }
        // The five entries beyond the limit must have been dropped while the changes themselves
        // were still written.
        QCOMPARE(store::history_entries().size(), static_cast<std::size_t>(store::history_length));
        // Undone changes are forgotten by the next change; the rest stay in order.
        QCOMPARE(store::replay(*store::next_undo(), store::direction::undo).result, store::write_result::written);
        QVERIFY(store::next_redo().has_value());
        // Read again, because the undo has changed the row and the fields from the loop no longer
        // match it.
        stored_fields again = fields_as_read(stored(id));
        stored_fields other = again;
        other[2] = stored_value::text(QStringLiteral("notes"));
        QCOMPARE(store::update_recorded(store::change_kind::update, id, again, other), store::write_result::written);
        QVERIFY(!store::next_redo().has_value());
    }
};

int main(int argc, char** argv)
{
    // The application object has to exist before any test makes a widget, and it outlives the test
    // object because it is declared first.
    QApplication app(argc, argv);
    test_history tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_history.moc"
