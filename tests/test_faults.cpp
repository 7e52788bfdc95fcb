// Faults and bad input: the program keeps running, says what went wrong in one line, and
// loses nothing.

#include "archive/picture_import.h"
#include "archive/trash.h"
#include "pictures/picture_loading.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "store/archive_store.h"
#include "store/crash_point.h"
#include "store/history.h"
#include "tests/testing/bad_pictures.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"
#include "ui/appearance.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QPlainTextEdit>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What imports left in the program's own folder inside images.
QStringList unfinished_imports()
{
    return QDir(images_folder + u'/' + unfinished_imports_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A line of the kill test's log that says what a worker is about to write, before it writes.
const QString intent_mark = QStringLiteral("Intent");

// How many boxes the kill test's workers have shown so far.
qsizetype boxes_logged()
{
    QFile log(QStringLiteral("worker.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    qsizetype boxes = 0;
    for (const QByteArray& line : log.readAll().split('\n'))
        boxes += !line.isEmpty() && !line.startsWith(intent_mark.toUtf8() + '|');
    return boxes;
}

QString integrity()
{
    // Read-write, as the program opens it: after a kill mid-write a read-only connection could
    // not roll back the journal the write left.
    SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
    return QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString());
}

// Whether another program holds the write lock: our own attempt to take it fails at once.
bool database_is_held()
{
    try {
        SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
        db.exec("BEGIN IMMEDIATE");
        db.exec("ROLLBACK");
        return false;
    } catch (const SQLite::Exception&) {
        return true;
    }
}

// Runs a command as root's helper; false when the machine does not allow it.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Something mounted over a folder while it lives, as only root may: the folder itself made
// read-only for everyone, root included, or a file system of a few kilobytes, full after the
// first picture.
class mounted_over {
public:
    enum class kind { read_only, small_disk };
    mounted_over(const QString& folder, kind what) : folder_(QFileInfo(folder).absoluteFilePath())
    {
        if (geteuid() != 0)
            return;
        if (what == kind::small_disk) {
            mounted_ = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder_});
            return;
        }
        mounted_ = run(QStringLiteral("mount"), {QStringLiteral("--bind"), folder_, folder_});
        if (mounted_ && !run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder_, folder_})) {
            run(QStringLiteral("umount"), {folder_});
            mounted_ = false;
        }
    }
    ~mounted_over()
    {
        if (mounted_)
            run(QStringLiteral("umount"), {folder_});
    }
    bool ok() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

// Limits the size of any file this process writes, as a full disk would; writes past it fail
// with EFBIG instead of the process being stopped.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~file_size_limit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

// ---- the worker that the kill test starts and kills ---------------------------------------

const char* const worker_variable = "KESTROVA_FAULT_WORKER";

// Answers every prompt: the sources in turn for file dialogs, yes for questions. Every box
// shown is logged with the chosen record's title and picture text, and so is every write the
// worker is about to make, with the picture text it is to leave; each line is flushed before
// the program goes on.
class logging_dialogs final : public dialogs {
public:
    QStringList sources;
    int next_source = 0;
    QStringList fresh;  // given first, each once
    std::function<QString()> state;

    void log(const QString& line)
    {
        QFile log(QStringLiteral("worker.log"));
        log.open(QIODevice::Append);
        log.write((line + u'\n').toUtf8());
        log.flush();
        ::fsync(log.handle());
    }
    void intend(const QString& what, const QString& title, const QString& picture)
    {
        log(QStringList{intent_mark, what, title, picture}.join(u'|'));
    }

    void information(QWidget*, const QString& title, const QString& text) override
    {
        log(title + u'|' + text + u'|' + state());
    }
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    int choose(QWidget*, const QString&, const QString&, const QStringList&) override { return 0; }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override
    {
        if (!fresh.isEmpty())
            return fresh.takeFirst();
        return sources[next_source++ % sources.size()];
    }
    QStringList open_files(QWidget* parent, const QString& folder, const QString& title, const QString& filters) override
    {
        return {open_file(parent, folder, title, filters)};
    }
};

// Imports, inserts, moves and removes until it is killed. A second editor on the same archive
// removes pictures too, every other round from a form that the first editor has made stale.
// Each round's record holds two pictures of its own and one that earlier records list too, so
// that removals both send files to the trash and keep shared ones.
int run_worker(const QString& folder)
{
    QDir::setCurrent(folder);
    logging_dialogs ask;
    for (const QString& name : QDir(QStringLiteral("src")).entryList(QDir::Files))
        ask.sources << QDir(QStringLiteral("src")).absoluteFilePath(name);
    QWidget root;
    editor_window editor({&root, &ask});
    editor_window second({&root, &ask});
    const editor_window* speaking = &editor;
    ask.state = [&] {
        const auto& chosen = speaking->selected_item_a();
        return chosen ? QStringLiteral("%1|%2").arg(chosen->title, chosen->picture) : QString();
    };
    auto* title = find<QLineEdit>(&editor, "entry_title_admin");
    auto* list = find<QListView>(&editor, "listbox_list_record_admin");
    auto* second_list = find<QListView>(&second, "listbox_list_record_admin");
    const auto click = [](editor_window& in, const char* name) { find<QPushButton>(&in, name)->click(); };
    const auto second_chooses = [&] {
        click(second, "button_list_records_admin");
        click_first_row(second_list);
    };
    // What a removal in this window is to leave: the chosen record without the picture shown.
    const auto removing = [&](editor_window& in) {
        if (const auto& chosen = in.selected_item_a()) {
            picture_list shortened = read_picture_list(chosen->picture);
            shortened.removeOne(find<QLineEdit>(&in, "entry_image_admin")->text());
            ask.intend(QStringLiteral("removal"), chosen->title, stored_picture_text(shortened));
        }
        click(in, "button_remove_image_admin");
    };
    // What a move to the right in this window is to leave: the picture shown swapped with the
    // one after it.
    const auto moving_right = [&](editor_window& in) {
        if (const auto& chosen = in.selected_item_a()) {
            picture_list moved = read_picture_list(chosen->picture);
            const qsizetype at = moved.indexOf(find<QLineEdit>(&in, "entry_image_admin")->text());
            if (at >= 0 && at + 1 < moved.size()) {
                moved.swapItemsAt(at, at + 1);
                ask.intend(QStringLiteral("move"), chosen->title, stored_picture_text(moved));
            }
        }
        click(in, "next_button");
    };
    // What the next undo or redo is to leave: the record as its change found or left it.
    const auto replaying = [&](store::direction way) {
        const bool undo = way == store::direction::undo;
        const std::optional<store::change> next = undo ? store::next_undo() : store::next_redo();
        if (next && next->before && next->after)
            ask.intend(undo ? QStringLiteral("undo") : QStringLiteral("redo"), next->title(),
                       QString::fromUtf8((*(undo ? next->before : next->after))[3].bytes));
        if (undo)
            editor.undo_admin();
        else
            editor.redo_admin();
        ask.information(nullptr, undo ? QStringLiteral("Undo") : QStringLiteral("Redo"), QStringLiteral("done"));
    };
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        speaking = &editor;
        for (int i = 0; i < 2; ++i) {
            const QString path = QStringLiteral("src/fresh/f%1-%2-%3.jpg").arg(QCoreApplication::applicationPid()).arg(round).arg(i);
            write_test_picture(path, {600, 400}, QColor::fromHsv((round * 37 + i * 180) % 360, 200, 200));
            ask.fresh << QDir().absoluteFilePath(path);
        }
        for (int i = 0; i < 3; ++i) {
            click(editor, "button_add_image_admin");
            while (editor.importing())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const QString name = QStringLiteral("r%1-%2").arg(QCoreApplication::applicationPid()).arg(round);
        title->setText(name);
        ask.intend(QStringLiteral("insert"), name, stored_picture_text(editor.inventory()));
        click(editor, "button_insert_record_admin");
        click_first_row(list);
        const bool stale = round % 2 == 0;
        if (stale)
            second_chooses();
        moving_right(editor);
        removing(editor);
        if (!stale)
            second_chooses();
        speaking = &second;
        removing(second);
        // The last removal taken back, made again and taken back once more: its file, which
        // the redo sends to the trash once no form shows it, comes back out of it. Each is
        // logged once done, with the record the replay chose.
        speaking = &editor;
        replaying(store::direction::undo);
        replaying(store::direction::redo);
        replaying(store::direction::undo);
        QCoreApplication::processEvents();
    }
}

// A worker started on the archive in folder, killed where the environment names a crash point.
struct worker {
    QProcess process;

    explicit worker(const work_dir& dir, const QString& crash_at = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(worker_variable), dir.path());
        if (!crash_at.isEmpty())
            environment.insert(QString::fromLatin1(store::crash_point_variable), crash_at);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(process.waitForReadyRead(20000));
    }
    ~worker()
    {
        if (process.state() != QProcess::NotRunning)
            kill();
    }
    void kill()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    }
};

void write_worker_sources()
{
    QDir().mkpath(QStringLiteral("src/fresh"));
    for (int i = 0; i < 4; ++i)
        write_test_picture(QStringLiteral("src/p%1.jpg").arg(i), {900 + 40 * i, 600}, QColor(40 * i, 90, 160));
}

// What the workers' log says of each record: the picture text it was last shown with, and the
// one a write begun after that was to leave.
struct logged_records {
    QStringList inserted;             // titles whose save was confirmed in a box
    QSet<QString> attempted;          // titles a worker went to insert
    QMap<QString, QString> shown;
    QMap<QString, QString> intended;
};

logged_records read_worker_log()
{
    QFile log(QStringLiteral("worker.log"));
    logged_records records;
    if (!log.open(QIODevice::ReadOnly))
        return records;
    QString inserting;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QStringList parts = QString::fromUtf8(line).split(u'|');
        if (parts.size() < 2)
            continue;
        if (parts[0] == intent_mark && parts.size() >= 4) {
            records.intended[parts[2]] = parts[3];
            if (parts[1] == QStringLiteral("insert")) {
                inserting = parts[2];
                records.attempted.insert(inserting);
            }
            continue;
        }
        // A save names no record of its own (the editor chooses the new one after the box):
        // it confirms the insert the log announced last.
        if (parts[1] == QStringLiteral("The record has been saved successfully.") && !inserting.isEmpty()) {
            records.inserted << inserting;
            records.shown[inserting] = records.intended.take(inserting);
            inserting.clear();
        }
        if (parts.size() < 4 || parts[2].isEmpty())
            continue;
        // A write shown as done ends what was intended for its record; a box before a write
        // (a move says where it moves first) or a refusal leaves it to the next one.
        if (parts[1] == QStringLiteral("The record has been argued") ||
            parts[1] == QStringLiteral("Picture removed successfully.") || parts[1] == QStringLiteral("done")) {
            records.shown[parts[2]] = parts[3];
            records.intended.remove(parts[2]);
        }
    }
    return records;
}

// Every record a box showed as saved is on disk, holding the picture text last shown of it, or
// the text of the one write begun after that and killed before its box. Nothing else is on
// disk, every picture listed is there, and a restart sweeps what imports left.
void check_nothing_shown_as_done_is_lost()
{
    QCOMPARE(integrity(), QStringLiteral("ok"));
    const logged_records logged = read_worker_log();
    QVERIFY(!logged.inserted.isEmpty());
    QMap<QString, QString> on_disk;
    for (const archive_record& r : store::view())
        on_disk[r.title] = r.picture;
    for (const QString& title : logged.inserted)
        QVERIFY2(on_disk.contains(title), qPrintable(QStringLiteral("lost: ") + title));
    for (auto it = on_disk.cbegin(); it != on_disk.cend(); ++it) {
        QVERIFY2(logged.attempted.contains(it.key()), qPrintable(QStringLiteral("never inserted: ") + it.key()));
        QStringList allowed;
        if (logged.shown.contains(it.key()))
            allowed << logged.shown[it.key()];
        if (logged.intended.contains(it.key()))
            allowed << logged.intended[it.key()];
        QVERIFY2(allowed.contains(it.value()),
                 qPrintable(QStringLiteral("%1 holds %2, shown or begun: %3").arg(it.key(), it.value(), allowed.join(QStringLiteral(" / ")))));
        for (const QString& path : read_picture_list(it.value()))
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    }
    // No picture any record was shown with is gone: it is in images, or in the trash.
    QSet<QString> ever_listed;
    for (const QMap<QString, QString>* states : {&logged.shown, &logged.intended})
        for (const QString& picture : *states)
            for (const QString& path : read_picture_list(picture))
                ever_listed.insert(path);
    const QStringList trashed = QDir(images_folder + u'/' + trash_folder_name).entryList(QDir::Files);
    for (const QString& path : ever_listed) {
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(QFileInfo(path).isFile() || !trashed.filter(QRegularExpression(u'-' + QRegularExpression::escape(name) + u'$')).isEmpty(),
                 qPrintable(QStringLiteral("neither in images nor in the trash: ") + path));
    }
    scripted_dialogs ask;
    start_kestrova(*qApp, ask);
    QCOMPARE(unfinished_imports(), QStringList());
    QVERIFY(!store::history_damaged());
    QVERIFY(!store::history_entries().empty());
    std::printf("records saved: %lld, on disk: %lld, lost: 0\n", static_cast<long long>(logged.inserted.size()),
                static_cast<long long>(on_disk.size()));
}

}  // namespace

class test_faults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_picture_reading(); }

    void bad_pictures_are_imported_or_refused_and_shown_or_explained()
    {
        editor_case c;
        const bad_picture_files bad = write_bad_pictures(c.dir.path(QStringLiteral("src")));
        const QStringList all{bad.truncated_jpeg, bad.zero_bytes, bad.text_as_jpeg, bad.huge_png_header,
                              bad.one_by_4000,    bad.cmyk_jpeg,  bad.png_16_bit,   bad.animated_gif};
        int imported = 0;
        for (const QString& path : all) {
            const qsizetype before = c.editor->inventory().size();
            captured_output err(2);
            c.import(path);
            if (c.editor->inventory().size() > before) {
                ++imported;
                QVERIFY2(err.text().isEmpty() || err.text().contains(QStringLiteral("resize")), qPrintable(path));
            } else {
                QVERIFY2(err.text().startsWith(QStringLiteral("kestrova: add_image: ")), qPrintable(path));
                QCOMPARE(err.text().count(u'\n'), 1);
            }
        }
        // The picture that decodes is stored; the thin one too, although it cannot be shown fitted.
        QCOMPARE(imported, 4);
        QCOMPARE(unfinished_imports(), QStringList());

        // The raw files themselves, listed in a record, shown in the editor and in the viewer.
        QStringList paths;
        for (const QString& path : all) {
            const QString stored = QStringLiteral("./images/raw-") + QFileInfo(path).fileName();
            QFile::copy(path, stored);
            paths << stored;
        }
        store::insert(QStringLiteral("01.01.2025"), QStringLiteral("Bad"), QString(), stored_picture_text(paths));
        c.click("button_list_records_admin");
        click_first_row(find<QListView>(c.editor, "listbox_list_record_admin"));
        viewer_hub hub;
        auto* viewer = new viewer_window({&c.root, &c.ask}, hub);
        auto* chooser = new record_chooser({&c.root, &c.ask}, hub);
        click_first_row(find<QListView>(chooser, "listbox_select"));
        for (int p = 1; p <= paths.size(); ++p) {
            QCOMPARE(find<QLabel>(c.editor, "label_number_image_admin")->text(), QStringLiteral("%1(8)").arg(p));
            QCOMPARE(find<QLabel>(viewer, "label_number_image")->text(), QStringLiteral("%1(8)").arg(p));
            c.click("button_next_admin");
            find<QPushButton>(viewer, "button_next")->click();
        }
        delete chooser;
        delete viewer;
    }

    void a_database_held_by_another_program_data()
    {
        QTest::addColumn<bool>("briefly");
        QTest::newRow("a short write: waited for") << true;
        QTest::newRow("held longer than the wait: refused") << false;
    }
    void a_database_held_by_another_program()
    {
        QFETCH(bool, briefly);
        editor_case c;
        c.import(c.source(QStringLiteral("a.jpg")));
        c.entry("entry_title_admin")->setText(QStringLiteral("Typed while locked"));
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("data/kestrova.db")});
        if (!shell.waitForStarted())
            QSKIP("no sqlite3 shell");
        // The shell waits out a moment's lock of the program's own rather than giving up its
        // transaction; on a slow (sanitized, shared) machine its start may take a while.
        shell.write(".timeout 5000\nBEGIN IMMEDIATE;\nINSERT INTO archive VALUES (NULL, 'x', 'other', '', 'p');\n");
        QTRY_VERIFY_WITH_TIMEOUT(database_is_held(), 20000);
        if (briefly) {
            // The other program commits a moment after the insert has started to wait for it.
            shell.write(".shell sleep 0.3\nCOMMIT;\n.quit\n");
            shell.closeWriteChannel();
            QVERIFY(shell.waitForBytesWritten());
        }
        {
            captured_output err(2);
            c.click("button_insert_record_admin");
            QCOMPARE(err.text(), briefly ? QString() : QStringLiteral("kestrova: insert_record: database is locked\n"));
        }
        if (!briefly) {
            // The file dialog, and the box that says why nothing was written.
            QCOMPARE(c.ask.take().last(), QStringLiteral("Insert status|The archive cannot be written: database is locked. "
                                                         "Nothing was written."));
            QCOMPARE(c.entry("entry_title_admin")->text(), QStringLiteral("Typed while locked"));
            QCOMPARE(c.editor->inventory(), QStringList{"./images/a.jpg"});
            shell.write("ROLLBACK;\n.quit\n");
            shell.closeWriteChannel();
            QVERIFY(shell.waitForFinished());
            c.click("button_insert_record_admin");
        }
        QCOMPARE(c.ask.take().last(), QStringLiteral("Insert status|The record has been saved successfully."));
        QVERIFY(shell.state() == QProcess::NotRunning || shell.waitForFinished());
        QStringList titles;
        for (const archive_record& r : store::view())
            titles << r.title;
        QCOMPARE(titles, briefly ? (QStringList{"Typed while locked", "other"}) : QStringList{"Typed while locked"});
    }

    void a_read_only_database_and_images_folder()
    {
        editor_case c;
        store::insert(QStringLiteral("01.01.2025"), QStringLiteral("Kept"), QString(), QStringLiteral("./images/k.jpg"));
        const QString chosen = c.source(QStringLiteral("a.jpg"));
        {
            mounted_over data(QStringLiteral("data"), mounted_over::kind::read_only);
            mounted_over images(QStringLiteral("images"), mounted_over::kind::read_only);
            if (!data.ok() || !images.ok())
                QSKIP("read-only bind mounts need root");
            captured_output err(2);
            c.import(chosen);
            c.entry("entry_title_admin")->setText(QStringLiteral("New"));
            c.editor->insert_record();  // nothing imported: the guard answers
            c.entry("entry_image_admin")->setText(QStringLiteral("./images/k.jpg"));
            c.click("button_list_records_admin");
            click_first_row(find<QListView>(c.editor, "listbox_list_record_admin"));
            c.picture();
            c.click("button_update_image_admin");
            const QStringList lines = err.text().split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 3);  // the import, the picture k.jpg that is not there, the update
            QVERIFY(lines[0].startsWith(QStringLiteral("kestrova: add_image: cannot save")));
            // The change and its undo entry are written together, or neither is.
            QCOMPARE(lines[2], QStringLiteral("kestrova: update_record: cannot create ./data/kestrova-history.db: Read-only file system"));
            // The data folder holds the archive too: going on without undo is not offered.
            QCOMPARE(c.ask.take().last(), QStringLiteral("Update status|The archive cannot be written: cannot create "
                                                         "./data/kestrova-history.db: Read-only file system. Nothing was written."));
        }
        QCOMPARE(images_folder_files(), QStringList());
        QCOMPARE(store::view().size(), std::size_t(1));
        QCOMPARE(integrity(), QStringLiteral("ok"));
        // Once writable again, the same import works.
        c.import(chosen);
        QCOMPARE(images_folder_files(), QStringList{"a.jpg"});
    }

    void a_file_that_cannot_be_deleted_is_kept_and_said_after_the_removal()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        {
            mounted_over images(QStringLiteral("images"), mounted_over::kind::read_only);
            if (!images.ok())
                QSKIP("read-only bind mounts need root");
            c.ask.answers = {true};
            captured_output err(2);
            c.click("button_remove_image_admin");
            QVERIFY(err.text().startsWith(QStringLiteral("kestrova: remove_image: kept \"./images/a.jpg\"")));
        }
        // The record is written and said so, the list refreshed, and then why the file stayed.
        QCOMPARE(c.ask.take(), (QStringList{"?Remove the picture.|Are you sure?", "Remove the picture.|Picture removed successfully.",
                                            "Remove the picture.|The picture's file was kept: cannot make the trash folder "
                                            "./images/.kestrova-trash: Read-only file system."}));
        QCOMPARE(c.text("entry_search_admin"), QStringLiteral("Search by the title or date"));
        QCOMPARE(stored(id).picture, QStringLiteral("./images/b.jpg"));
        QVERIFY(QFileInfo::exists(QStringLiteral("images/a.jpg")));
    }

    void a_full_disk_leaves_no_half_written_picture_and_an_intact_database()
    {
        editor_case c;
        store::insert(QStringLiteral("01.01.2025"), QStringLiteral("Before"), QString(), QStringLiteral("./images/b.jpg"));
        const QString chosen = c.source(QStringLiteral("big.jpg"), {1600, 1200});
        {
            file_size_limit full(4096);
            captured_output err(2);
            c.import(chosen);
            QVERIFY(err.text().startsWith(QStringLiteral("kestrova: add_image: cannot save")));
        }
        QCOMPARE(images_folder_files(), QStringList());
        QVERIFY(c.editor->inventory().isEmpty());

        c.import(c.source(QStringLiteral("small.jpg"), {64, 48}));
        c.entry("entry_title_admin")->setText(QString(20000, u'x'));
        {
            file_size_limit full(1024);
            captured_output err(2);
            c.ask.choices = {QStringLiteral("Cancel")};
            c.click("button_insert_record_admin");
            QVERIFY2(err.text().startsWith(QStringLiteral("kestrova: insert_record: ")), qPrintable(err.text()));
            // The history is the first to need room; the box offers to go on without it.
            const QStringList asked = c.ask.take();
            QVERIFY2(asked.last().startsWith(QStringLiteral("?Insert status|The history of changes cannot be written: ")),
                     qPrintable(asked.last()));
        }
        QCOMPARE(integrity(), QStringLiteral("ok"));
        QCOMPARE(store::view().size(), std::size_t(1));
        QCOMPARE(c.editor->inventory(), QStringList{"./images/small.jpg"});
        c.click("button_insert_record_admin");
        QCOMPARE(store::view().size(), std::size_t(2));
    }

    void a_full_disk_is_named_by_the_system_reason()
    {
        editor_case c;
        const QString chosen = c.source(QStringLiteral("big.png"), {2400, 1600});
        mounted_over disk(QStringLiteral("images"), mounted_over::kind::small_disk);
        if (!disk.ok())
            QSKIP("mounting a small file system needs root");
        captured_output err(2);
        c.import(chosen);
        const QString text = err.text();
        QVERIFY2(text.startsWith(QStringLiteral("kestrova: add_image: cannot save ./images/big.png: No space left on device")),
                 qPrintable(text));
        QCOMPARE(text.count(u'\n'), 1);
        QVERIFY(c.editor->inventory().isEmpty());
        QCOMPARE(images_folder_files(), QStringList());
        QCOMPARE(unfinished_imports(), QStringList());
    }

    void titles_like_sql_and_paths_out_of_the_archive()
    {
        editor_case c;
        const QString outside = c.dir.path(QStringLiteral("outside.jpg"));
        write_test_picture(outside, {10, 10});
        QVERIFY(QFile::link(outside, QStringLiteral("images/x.jpg")));
        QFile original(outside);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();

        // A picture named like the link is stored beside it, never through it.
        c.import(c.source(QStringLiteral("x.jpg"), {300, 200}));
        QCOMPARE(c.editor->inventory(), QStringList{"./images/x_1.jpg"});
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), before);
        original.close();

        const QString title = QStringLiteral("x'); DROP TABLE archive; --");
        const QString description = QStringLiteral("\"; DELETE FROM archive WHERE 1=1; --\n../../etc/passwd");
        c.entry("entry_title_admin")->setText(title);
        find<QPlainTextEdit>(c.editor, "textbox_admin")->setPlainText(description);
        c.click("button_insert_record_admin");
        QCOMPARE(store::view().front().title, title);
        QCOMPARE(store::view().front().content, description);
        QCOMPARE(integrity(), QStringLiteral("ok"));
    }

    void killed_at_a_named_step_nothing_shown_as_done_is_lost_data()
    {
        // Each step a kill can fall between: a write made but not committed, committed but not
        // yet shown, a file on its way into the trash or out of it while the write that moves
        // it is open. An undo passes a replay's steps first, its redo second.
        QTest::addColumn<QString>("step");
        for (const char* step : {"insert_recorded before commit", "insert_recorded after commit",
                                 "update_recorded before commit", "update_recorded after commit",
                                 "replay before file step", "replay after file step", "replay after commit",
                                 "replay after commit#2", "move_to_trash before rename", "move_to_trash after rename",
                                 "put_back_from_trash before rename", "put_back_from_trash after rename"})
            QTest::newRow(step) << QString::fromLatin1(step);
    }
    void killed_at_a_named_step_nothing_shown_as_done_is_lost()
    {
        QFETCH(QString, step);
        work_dir dir;
        write_worker_sources();
        {
            worker crashing(dir, step);
            // A step that five rounds of the worker do not pass is a step the table names wrongly.
            QTRY_VERIFY_WITH_TIMEOUT(crashing.process.state() == QProcess::NotRunning || boxes_logged() >= 35, 120000);
            QVERIFY2(crashing.process.state() == QProcess::NotRunning, qPrintable(QStringLiteral("never reached ") + step));
            QCOMPARE(crashing.process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(QString::fromLocal8Bit(crashing.process.readAllStandardError()).split(u'\n').filter(QStringLiteral("crash point")),
                     QStringList{QStringLiteral("kestrova: crash point ") + step.section(u'#', 0, 0)});
        }
        // The next copy goes on from what the crash left: a round of its own, then killed.
        {
            worker next(dir);
            const qsizetype boxes = boxes_logged();
            QTRY_VERIFY_WITH_TIMEOUT(boxes_logged() >= boxes + 5, 120000);
            next.kill();
        }
        check_nothing_shown_as_done_is_lost();
    }

    void killed_at_random_moments_nothing_shown_as_done_is_lost()
    {
        work_dir dir;
        write_worker_sources();
        const int kills = 24;
        QRandomGenerator random(20261217);
        for (int kill = 0; kill < kills; ++kill) {
            worker w(dir);
            // Killed once it has shown a number of boxes (its first is a saved record), so that
            // how far each worker gets is the same however fast the machine is; where the kill
            // lands after that box is chance, and the table of named steps is what covers each.
            const qsizetype boxes = boxes_logged();
            const qsizetype wanted = random.bounded(1, 9);
            QTRY_VERIFY_WITH_TIMEOUT(boxes_logged() >= boxes + wanted, 120000);
            w.kill();
        }
        check_nothing_shown_as_done_is_lost();
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (const QByteArray folder = qgetenv(worker_variable); !folder.isEmpty())
        return run_worker(QString::fromLocal8Bit(folder));
    test_faults tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_faults.moc"
