// A write the person asked for that fails is said in a box with its reason, and one line on
// the error output; nothing of it is written and nothing of the form is lost. When only the
// history of changes stands in the way, the person may go on without undo.
#include "store/archive_store.h"
#include "store/history.h"
#include "store/write_failure.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"
#include "ui/failed_writes.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QFile>

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Taken from the store's own constant, so the cases obstruct and compare the very path the store
// uses for its history.
const QString history = QString::fromLatin1(store::history_path);

// A file that cannot be opened gives the same empty array as an empty file, and so does a folder.
// In the "a folder" row both sides of the history comparisons are therefore empty.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A mount this test made, undone when the case ends, however it ends.
struct mounted {
    // Empty means there is nothing to undo; it is filled only once a mount has succeeded.
    QByteArray at;
    ~mounted()
    {
        // Detached lazily, because a plain unmount is refused while anything still holds a file
        // open under the mount.
        if (!at.isEmpty())
            ::umount2(at.constData(), MNT_DETACH);
    }
};

// The file made read-only for everyone, root included: bound over itself read-only where the
// test may mount, else by its mode.
bool make_read_only(const QString& path, mounted& mount)
{
    // An absolute path keeps the later unmount independent of the working folder.
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // Root passes over permission bits, so the mode only helps an ordinary user. This way leaves
    // no mount behind, and the mount argument stays empty.
    if (::geteuid() != 0)
        return ::chmod(name.constData(), 0400) == 0;
    if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    // Noted before the second call, so that the bind is undone even when making it read-only
    // fails.
    mount.at = name;
    // The first bind call does not take the read-only flag, so it needs a remount of its own.
    // Together with MS_BIND it changes only this mount point, not the whole file system beneath.
    return ::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The data folder on a small file system of its own, filled to its last byte; the filler's
// path, or nothing where the test may not mount.
QString fill_a_small_disk(mounted& mount)
{
    const QByteArray data = QFile::encodeName(QFileInfo(QStringLiteral("data")).absoluteFilePath());
    // Read into memory before mounting, since the new file system hides what the folder held. Only
    // files directly in the folder are carried over.
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(QStringLiteral("data")).entryList(QDir::Files))
        files[name] = bytes_of(QStringLiteral("data/") + name);
    if (::mount("tmpfs", data.constData(), "tmpfs", 0, "size=256k") != 0)
        return {};
    // Noted at once, so each early return below still has the mount undone by the caller's object.
    mount.at = data;
    // The archive is put back on the small disk, where the store will look for it. A copy that
    // does not fit returns nothing, which the caller takes as a reason to skip.
    for (const auto& [name, bytes] : files) {
        QFile file(QStringLiteral("data/") + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    const QString filler = QStringLiteral("data/filler");
    QFile file(filler);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The disk holds 256 * 1024 = 262144 bytes, at most 64 blocks of 4096, less what the copied
    // files take. Each block is flushed because QFile buffers writes: a full disk may only show
    // when the buffer goes out.
    const QByteArray block(4096, 'x');
    while (file.write(block) == block.size() && file.flush()) {
    }
    // The file closes on return, so deleting it by this path later really gives the room back.
    return filler;
}

QString stored_title(std::int64_t id)
{
    return stored(id).title;
}

}  // namespace

// The first two cases check the wording and the sorting of failures by themselves; the last two
// press the editor's buttons against a history or disk that is really blocked. A slot ending in
// _data supplies the rows for the slot it is named after.
class test_failed_writes : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each row. Going on without undo outlives the editor that chose it,
    // so without this reset the next row would not be asked.
    void cleanup() { store::keep_history_again(); }

    void a_failed_write_is_said_in_one_sentence_data()
    {
        // Kinds travel as int, which Qt Test can store and print without registration, and are
        // cast back before use.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("disk full") << int(store::failure_kind::disk_full) << QStringLiteral("database or disk is full")
                                   << QStringLiteral("The disk is full: nothing was written.");
        // This reason already ends in a full stop and the next row's does not; both sentences must
        // come out with exactly one.
        QTest::newRow("history") << int(store::failure_kind::history) << QStringLiteral("./data/kestrova-history.db is a folder.")
                                 << QStringLiteral("The history of changes cannot be written: ./data/kestrova-history.db "
                                                   "is a folder. Nothing was written.");
        QTest::newRow("other") << int(store::failure_kind::other) << QStringLiteral("attempt to write a readonly database")
                               << QStringLiteral("The archive cannot be written: attempt to write a readonly database. "
                                                 "Nothing was written.");
        // An empty reason must still leave a whole sentence, so "unknown error" takes its place.
        QTest::newRow("no reason") << int(store::failure_kind::other) << QString()
                                   << QStringLiteral("The archive cannot be written: unknown error. Nothing was written.");
    }
    void a_failed_write_is_said_in_one_sentence()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        QCOMPARE(failed_write_text({store::failure_kind(kind), reason}), text);
    }

    void failures_are_told_apart_data()
    {
        // The sign tells the source: a negative number is an SQLite result code, negated before
        // use (-13 becomes 13), and a positive one is an errno. The history row is picked out by
        // its flag first, so its 0 is never looked up.
        QTest::addColumn<int>("errno_or_sqlite");
        QTest::addColumn<bool>("from_history");
        QTest::addColumn<int>("kind");
        QTest::newRow("SQLite's full disk") << -13 << false << int(store::failure_kind::disk_full);
        // The errno rows reach failure_of only as the system's message inside a runtime_error,
        // with no number passed along.
        QTest::newRow("the system's full disk") << ENOSPC << false << int(store::failure_kind::disk_full);
        QTest::newRow("the history") << 0 << true << int(store::failure_kind::history);
        QTest::newRow("read-only") << EROFS << false << int(store::failure_kind::other);
    }
    void failures_are_told_apart()
    {
        QFETCH(int, errno_or_sqlite);
        QFETCH(bool, from_history);
        QFETCH(int, kind);
        if (from_history)
            QCOMPARE(int(store::failure_of(store::history_unwritable("data/kestrova-history.db is a folder")).kind), kind);
        else if (errno_or_sqlite < 0)
            QCOMPARE(int(store::failure_of(SQLite::Exception("database or disk is full", -errno_or_sqlite)).kind), kind);
        else
            QCOMPARE(int(store::failure_of(std::runtime_error(std::strerror(errno_or_sqlite))).kind), kind);
    }

    void a_history_that_cannot_be_written_lets_the_person_go_on_without_undo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << QStringLiteral("a folder") << QStringLiteral("./data/kestrova-history.db is a folder");
        QTest::newRow("read-only") << QStringLiteral("read-only") << QStringLiteral("./data/kestrova-history.db is read-only");
        QTest::newRow("another schema") << QStringLiteral("another schema")
                                        << QStringLiteral("no such column: undone");
    }
    void a_history_that_cannot_be_written_lets_the_person_go_on_without_undo()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        editor_case c;
        const std::int64_t id = store_record(QStringLiteral("Trip"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        mounted mount;
        if (how == QStringLiteral("a folder")) {
            // A folder standing where the database file belongs cannot be opened as one.
            QVERIFY(QDir().mkpath(history));
        } else if (how == QStringLiteral("read-only")) {
            // A first change makes the history; then it may no longer be written.
            const stored_fields read = fields_as_read(stored(id));
            stored_fields written = read;
            // The title is left alone, because the steps below still look for the record as
            // "Trip".
            written[2] = stored_value::text(QStringLiteral("notes"));
            QCOMPARE(store::update_recorded(store::change_kind::update, id, read, written), store::write_result::written);
            if (!make_read_only(history, mount))
                QSKIP("the history cannot be made read-only here");
        } else {
            // The table has the name change but no column undone, hence the reason in this row.
            // The connection closes with this block, before the file's bytes are read for
            // comparison.
            SQLite::Database db(history.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE change (seq INTEGER PRIMARY KEY, what TEXT)");
            db.exec("INSERT INTO change (what) VALUES ('another program''s')");
        }
        const QByteArray history_before = bytes_of(history);
        c.editor->view_all_select_admin();
        c.choose(QStringLiteral("Trip"));
        c.type("entry_title_admin", QStringLiteral("Trip to the lake"));
        // In the expected texts a leading ? marks a box that asks, and | parts its title, its text
        // and its buttons.
        const QString said = QStringLiteral("?Update status|The history of changes cannot be written: %1. Nothing was "
                                            "written.\n\nGo on without undo until Kestrova is closed? The changes made "
                                            "until then cannot be undone.|Continue without undo/Cancel").arg(reason);

        // Cancel: nothing written, nothing of the form lost, and the line on the error output.
        c.ask.choices = {cancel_answer};
        {
            captured_output err(2);
            c.click("button_update_image_admin");
            // The whole output is compared, so a second line would fail the case too.
            QCOMPARE(err.text(), QStringLiteral("kestrova: update_record: %1\n").arg(reason));
        }
        QCOMPARE(c.ask.take(), QStringList{said});
        QCOMPARE(stored_title(id), QStringLiteral("Trip"));
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("Trip to the lake"));
        QCOMPARE(bytes_of(history), history_before);

        // Going on without undo: the write is made, and later ones ask nothing more.
        c.ask.choices = {continue_without_undo};
        c.click("button_update_image_admin");
        // Cancel settled nothing, so the same press asks the same question again before it writes.
        // Nothing is retyped: the form still held the new title.
        QCOMPARE(c.ask.take(), (QStringList{said, QStringLiteral("Update status|The record has been argued")}));
        QCOMPARE(stored_title(id), QStringLiteral("Trip to the lake"));
        c.choose(QStringLiteral("Trip to the lake"));
        c.type("entry_title_admin", QStringLiteral("Trip to the sea"));
        c.click("button_update_image_admin");
        QCOMPARE(c.ask.take(), QStringList{QStringLiteral("Update status|The record has been argued")});
        QCOMPARE(stored_title(id), QStringLiteral("Trip to the sea"));
        // In the read-only row the history does hold an earlier change. Undo must refuse all the
        // same, and the title must stay at "Trip to the sea".
        c.editor->undo_admin();
        QCOMPARE(c.ask.take(), QStringList{QStringLiteral("Undo|Undo is off until Kestrova is closed: the history of "
                                                          "changes cannot be written.")});
        QCOMPARE(stored_title(id), QStringLiteral("Trip to the sea"));
        QCOMPARE(bytes_of(history), history_before);
    }

    // A full disk is said as such; once there is room again the same press writes.
    void a_full_disk_is_said_and_the_person_goes_on_once_there_is_room()
    {
        editor_case c;
        const std::int64_t id = store_record(QStringLiteral("Trip"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        c.editor->view_all_select_admin();
        c.choose(QStringLiteral("Trip"));
        c.type("entry_title_admin", QStringLiteral("Trip to the lake"));
        // Declared after the editor case, so it is destroyed first and the real data folder is
        // back before the case is torn down.
        mounted mount;
        const QString filler = fill_a_small_disk(mount);
        if (filler.isEmpty())
            QSKIP("no small file system can be mounted here (mount needs root)");

        // Only the removal asks a question; answering yes lets it get as far as the write that
        // fails.
        c.ask.answers = {true};
        for (const char* button : {"button_update_image_admin", "button_remove_record_admin"}) {
            captured_output err(2);
            c.click(button);
            QVERIFY2(err.text().contains(QStringLiteral("database or disk is full")), qPrintable(err.text()));
        }
        const QString full = QStringLiteral("The disk is full: nothing was written.");
        QCOMPARE(c.ask.take(), (QStringList{QStringLiteral("Update status|") + full, QStringLiteral("?Delete status.|Are you sure?"),
                                            QStringLiteral("Delete status.|") + full}));
        QCOMPARE(stored_title(id), QStringLiteral("Trip"));
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("Trip to the lake"));
        // SQLiteCpp opens read-only by default, so the check itself needs no room on the full
        // disk.
        SQLite::Database db("data/kestrova.db");
        QCOMPARE(db.execAndGet("PRAGMA integrity_check").getString(), std::string("ok"));

        QVERIFY(QFile::remove(filler));
        c.click("button_update_image_admin");
        QCOMPARE(c.ask.take(), QStringList{QStringLiteral("Update status|The record has been argued")});
        QCOMPARE(stored_title(id), QStringLiteral("Trip to the lake"));
        // Unlike going on without undo, a full disk leaves the history in use: the write that
        // succeeds can be undone.
        QVERIFY(store::next_undo().has_value());
    }
};

int main(int argc, char** argv)
{
    // Must exist before any case builds a widget.
    QApplication app(argc, argv);
    test_failed_writes tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_failed_writes.moc"
