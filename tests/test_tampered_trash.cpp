// Undo trusts nothing it finds in the trash: a removed picture comes back only as a regular
// file holding the bytes it went in with. Anything else is refused in a box that names what
// changed and offers to skip the change, so that the changes before it can still be undone.
#include "archive/trash.h"
#include "editor/history_texts.h"
#include "store/archive_store.h"
#include "store/history.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so a missing
// picture shows up as a failed comparison.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of a folder, links included and not followed, with its kind and bytes.
QMap<QString, QByteArray> folder_state(const QString& folder)
{
    // Subfolders are noted as a folder without looking inside, so the trash within images needs a
    // state of its own. Links are asked about first, because isDir and isFile follow them. A FIFO
    // ends up as other and is not opened, since reading one would wait for a writer.
    QMap<QString, QByteArray> state;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        state[file.fileName()] = file.isSymLink() ? "link to " + file.symLinkTarget().toUtf8()
                                 : file.isDir()   ? QByteArray("folder")
                                 : file.isFile()  ? bytes_of(file.filePath())
                                                  : QByteArray("other");
    return state;
}

}  // namespace

// Each row removes a picture through the editor, alters its trash entry or the history, and then
// undoes. The expected refusal text decides which of the two endings is checked.
class test_tampered_trash : public QObject {
    Q_OBJECT
private slots:
    void only_the_bytes_that_went_in_come_back_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("old_entry");
        QTest::addColumn<QString>("refusal");
        const QString file = QStringLiteral("the picture's file ./images/b.png ");
        QTest::newRow("other bytes") << QStringLiteral("other bytes") << false
                                     << file + QStringLiteral("in the trash holds other bytes than it was given");
        // The 7 is the length of the text written over the file. The %1 stands for the picture's
        // real size, which is known only once the test has made it.
        QTest::newRow("other size") << QStringLiteral("other size") << false
                                    << file + QStringLiteral("in the trash holds other bytes: 7 bytes instead of %1");
        QTest::newRow("a link") << QStringLiteral("a link") << false << file + QStringLiteral("in the trash is now a link");
        QTest::newRow("a folder") << QStringLiteral("a folder") << false << file + QStringLiteral("in the trash is now a folder");
        QTest::newRow("a FIFO") << QStringLiteral("a FIFO") << false << file + QStringLiteral("in the trash is now a FIFO");
        QTest::newRow("deleted") << QStringLiteral("deleted") << false << file + QStringLiteral("is no longer in the trash");
        // This refusal concerns a row of the history and not a file, so it does not begin with the
        // picture's path.
        QTest::newRow("an unknown kind") << QStringLiteral("an unknown kind") << false
                                         << QStringLiteral("the history holds a change of a kind this version does not "
                                                           "know (\"rotate\")");
        // An entry made before sizes and hashes were kept: what can be compared still is.
        QTest::newRow("old entry, a link") << QStringLiteral("a link") << true << file + QStringLiteral("in the trash is now a link");
        // An empty how matches no branch below, so nothing is altered, and an empty refusal means
        // that the undo has to succeed.
        QTest::newRow("old entry, untouched") << QString() << true << QString();
    }
    void only_the_bytes_that_went_in_come_back()
    {
        QFETCH(QString, how);
        QFETCH(bool, old_entry);
        QFETCH(QString, refusal);
        editor_case c;
        const std::int64_t home = store_record(QStringLiteral("Home"), {QStringLiteral("h.png")});
        const std::int64_t id = store_record(QStringLiteral("Trip"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        const QByteArray picture = bytes_of(QStringLiteral("images/b.png"));
        // Only the row for another size has a marker to fill; the other texts stay as they are.
        refusal = refusal.arg(picture.size());
        // An earlier change, which must stay within reach of undo.
        c.editor->view_all_select_admin();
        c.choose(QStringLiteral("Home"));
        c.type("entry_title_admin", QStringLiteral("Home in winter"));
        c.click("button_update_image_admin");
        c.choose(QStringLiteral("Trip"));
        // Moves on from a.png to b.png, so that the second picture is the one removed.
        c.click("button_next_admin");
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        // Empties the list of boxes shown, so that later calls return those of the undo alone.
        c.ask.take();
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.png"));
        // The newest change is last in the list.
        const store::change removal = store::history_entries().back();
        QCOMPARE(removal.trashed_size, std::optional<qint64>(picture.size()));
        // A SHA-256 hash written in hex has 64 digits.
        QCOMPARE(removal.trashed_sha256.size(), 64);
        const QString trashed = QStringLiteral("images/") + trash_folder_name + u'/' + removal.trashed;
        QCOMPARE(bytes_of(trashed), picture);

        // The target for the link case. Its bytes are compared after each step, to show that undo
        // did not write through the link.
        const QString outside = c.dir.path(QStringLiteral("outside.png"));
        write_test_picture(outside, {64, 64}, Qt::yellow);
        const QByteArray outside_bytes = bytes_of(outside);
        {
            // The block closes this connection before the editor uses the history again.
            SQLite::Database history(store::history_path, SQLite::OPEN_READWRITE);
            // Gives every change the form of an older entry, with no size and no hash to compare.
            if (old_entry)
                history.exec("UPDATE change SET trashed_size=NULL, trashed_sha256=''");
            // Added last and not undone, so the next undo meets this row before the removal.
            if (how == QStringLiteral("an unknown kind"))
                history.exec("INSERT INTO change (undone, kind, record_id, made, picture, trashed, has_before, has_after) "
                             "VALUES (0, 'rotate', 1, '2030-01-01T00:00:00', '', '', 0, 0)");
        }
        if (how == QStringLiteral("other bytes")) {
            QByteArray other = picture;
            // Flipping some bits of the middle byte gives a different value whatever it was, while
            // the size stays the same, so only the hash can tell.
            other[other.size() / 2] = char(other[other.size() / 2] ^ 0x55);
            QFile file(trashed);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(other);
        } else if (how == QStringLiteral("other size")) {
            QFile file(trashed);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("7 bytes");
        } else if (how == QStringLiteral("a link")) {
            QVERIFY(QFile::remove(trashed));
            QVERIFY(QFile::link(outside, trashed));
        } else if (how == QStringLiteral("a folder")) {
            QVERIFY(QFile::remove(trashed));
            QVERIFY(QDir().mkdir(trashed));
        } else if (how == QStringLiteral("a FIFO")) {
            QVERIFY(QFile::remove(trashed));
            QCOMPARE(::mkfifo(QFile::encodeName(trashed).constData(), 0600), 0);
        } else if (how == QStringLiteral("deleted")) {
            QVERIFY(QFile::remove(trashed));
        }
        // Both states are taken after the alteration and before the undo, so any difference later
        // comes from the undo itself.
        const QMap<QString, QByteArray> images = folder_state(QStringLiteral("images"));
        const QMap<QString, QByteArray> trash = folder_state(QStringLiteral("images/") + trash_folder_name);

        if (refusal.isEmpty()) {
            // Nothing changed in the trash: the old entry's file comes back.
            c.editor->undo_admin();
            QCOMPARE(c.ask.take(), QStringList());
            QCOMPARE(bytes_of(QStringLiteral("images/b.png")), picture);
            QCOMPARE(stored(id).picture, QStringLiteral("./images/a.png, ./images/b.png"));
            return;
        }
        // The recorded box holds the title, the text and the buttons, parted by bars.
        const QString box = QStringLiteral("?Undo|Nothing was undone: %1.|Skip this change/Cancel").arg(refusal);
        // Refused, and kept for another try.
        c.ask.choices = {QStringLiteral("Cancel")};
        // After Cancel the change stays next in line: the second undo below has to show the very
        // same box.
        c.editor->undo_admin();
        QCOMPARE(c.ask.take(), QStringList{box});
        QCOMPARE(folder_state(QStringLiteral("images")), images);
        QCOMPARE(folder_state(QStringLiteral("images/") + trash_folder_name), trash);
        QCOMPARE(bytes_of(outside), outside_bytes);
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.png"));
        // Skipped: the next undo takes back what came before it.
        c.ask.choices = {skip_answer};
        // Skipping passes over the refused change without touching a file in images.
        c.editor->undo_admin();
        QCOMPARE(c.ask.take(), QStringList{box});
        QCOMPARE(folder_state(QStringLiteral("images")), images);
        // Here the skipped change was the added row, so the removal is still waiting and takes one
        // more undo. In the other rows the removal itself was skipped.
        if (how == QStringLiteral("an unknown kind")) {
            // The removal before the unknown change still undoes, its file whole.
            c.editor->undo_admin();
            QCOMPARE(c.ask.take(), QStringList());
            QCOMPARE(bytes_of(QStringLiteral("images/b.png")), picture);
        }
        // What remains is the title change made first, so Home in winter becomes Home again.
        c.editor->undo_admin();
        QCOMPARE(c.ask.take(), QStringList());
        QCOMPARE(stored(home).title, QStringLiteral("Home"));
        QCOMPARE(bytes_of(outside), outside_bytes);
    }
};

int main(int argc, char** argv)
{
    // The editor is made of widgets, which need a QApplication before the first of them is
    // created.
    QApplication app(argc, argv);
    test_tampered_trash tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_tampered_trash.moc"
