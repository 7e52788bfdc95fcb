/*
 * Runs the real start-up in a work_dir folder and checks what it creates, refuses, repairs and
 * leaves alone, then how the main window deals with the windows it opens. Paths are relative to
 * that folder, so a test sets up its work_dir before it touches a file. scripted_dialogs plays the
 * user: answers go into choices before the start, and take() gives back what was asked. The damage
 * tests keep one order: fill the archive and copy it, damage the file, note its bytes, start, and
 * compare.
 */
#include "pictures/worker_registry.h"
#include "archive/backup_names.h"
#include "archive/backups.h"
#include "archive/damaged_database.h"
#include "archive/trash.h"
#include "editor/editor_window.h"
#include "info/info_window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "store/archive_store.h"
#include "tests/testing/fixture.h"
#include "tests/testing/scripted_dialogs.h"
#include "ui/centring.h"
#include "ui/handler_guard.h"
#include "viewer/viewer_window.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThreadPool>

#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The cast holds because QTEST_MAIN at the end of the file creates a QApplication when widgets are
// in use.
QApplication& application()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// SQLite keeps the text of the CREATE statement, so the table's definition can be compared as a
// string. The file is opened read-only, so a missing database throws here and is not created by
// the look itself.
QString table_sql()
{
    SQLite::Database db("data/kestrova.db");
    return QString::fromStdString(db.execAndGet("SELECT sql FROM sqlite_master WHERE name='archive'").getString());
}

// Replaces what the file held. A QVERIFY that fails in a helper marks the test as failed but
// returns only from the helper; the test itself goes on.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Turns a start-up into a number: the step that threw startup_error, or 0 when it went through.
// The window of a successful start is dropped at once, and any other exception passes on to the
// test.
int failing_step(dialogs& ask)
{
    try {
        start_kestrova(application(), ask);
    } catch (const startup_error& error) {
        return error.step;
    }
    return 0;
}

// A file that cannot be opened reads as empty, the same as an empty one.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The step and the report of a start-up that fails; 0 and nothing when it goes through.
std::pair<int, QString> failure_of_start(dialogs& ask)
{
    try {
        start_kestrova(application(), ask);
    } catch (const startup_error& error) {
        return {error.step, QString::fromUtf8(error.what())};
    }
    return {0, {}};
}

// An archive of records whose texts fill many pages, a checked copy of it, and one record
// more that only the database holds; returns the copy.
QString archive_with_a_copy(int records)
{
    {
        // The inner block closes this connection before the copy is taken.
        SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO archive VALUES (NULL, '01.05.2024', ?, ?, '')");
        for (int i = 1; i <= records; ++i) {
            insert.bind(1, "Record " + std::to_string(i));
            // With 300 records this alone is 150 000 bytes, so the table spreads well beyond its
            // root page and half of the file cannot hold it.
            insert.bind(2, std::string(500, 'x'));
            insert.exec();
            insert.reset();
        }
        transaction.commit();
    }
    const std::atomic<bool> stop{false};
    // The flag is never raised, so the copy runs to its end.
    const QString copy = backups::copy_database({}, stop).path;
    // This record tells the database from its copy: after archive_with_a_copy(300) the database
    // holds 301 records and the copy 300.
    store::insert(QStringLiteral("02.05.2024"), QStringLiteral("After the copy"), QString(), QString());
    return copy;
}

// Damages the database file as a failing disk or a stray program would.
void damage_database(const QString& how)
{
    // Both numbers must be asked for while SQLite can still read the file, and the connection is
    // closed again before the bytes are changed underneath it.
    int page_size = 0, root_page = 0;
    {
        SQLite::Database db("data/kestrova.db", SQLite::OPEN_READONLY);
        page_size = db.execAndGet("PRAGMA page_size").getInt();
        root_page = db.execAndGet("SELECT rootpage FROM sqlite_master WHERE name='archive'").getInt();
    }
    QFile file(QStringLiteral("data/kestrova.db"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The text is 16 bytes long, just the length of the signature that opens an SQLite file.
    // Everything behind it stays as it was.
    if (how == QStringLiteral("bad header")) {
        file.write("not a database!!");
    } else if (how == QStringLiteral("truncated")) {
        // The header survives and still gives the old number of pages, half of which are now gone.
        QVERIFY(file.resize(file.size() / 2));
    } else {
        // The table's root page, past its page type.
        QVERIFY(file.seek(qint64(root_page - 1) * page_size + 1));
        // Pages count from 1. With root page 2 and pages of 4096 bytes, writing starts at byte
        // 4097 and fills 4095 bytes, which ends exactly at the page's end and leaves the next page
        // alone.
        file.write(QByteArray(page_size - 1, char(0xa5)));
    }
}

}  // namespace

class test_startup : public QObject {
    Q_OBJECT
private slots:
    void centring_truncates_toward_zero_and_never_clamps_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("corner");
        QTest::newRow("800x600") << QSize(800, 600) << QSize(740, 566) << QPoint(30, 17);
        // 801 - 740 = 61 and 601 - 566 = 35; the halves 30.5 and 17.5 lose their fraction, so the
        // corner is the same as for 800x600.
        QTest::newRow("801x601") << QSize(801, 601) << QSize(740, 566) << QPoint(30, 17);
        // The window is larger than the screen: -101 / 2 gives -50 and -87 / 2 gives -43. Rounding
        // down would give -51 and -44, and clamping would give 0 and 0.
        QTest::newRow("639x479") << QSize(639, 479) << QSize(740, 566) << QPoint(-50, -43);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(740, 566) << QPoint(590, 257);
        QTest::newRow("editor") << QSize(1920, 1080) << QSize(742, 610) << QPoint(589, 235);
        QTest::newRow("chooser 1366") << QSize(1366, 768) << QSize(270, 284) << QPoint(548, 242);
    }
    void centring_truncates_toward_zero_and_never_clamps()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, corner);
        QCOMPARE(centred_position(screen.width(), screen.height(), window.width(), window.height()), corner);
    }

    void fresh_directory_gets_folders_table_and_main_window()
    {
        work_dir dir(work_dir::setup::with_pictures);
        scripted_dialogs ask;
        // Declared after dir and ask, so it is destroyed before them: the window never outlives
        // the dialogs it was started with.
        const auto root = start_kestrova(application(), ask);
        QVERIFY(QFileInfo(QStringLiteral("data")).isDir());
        QVERIFY(QFileInfo(QStringLiteral("images")).isDir());
        // The comparison is exact, down to the missing space after the first comma. Any change to
        // the statement's text fails here, even one that leaves the columns alike.
        QCOMPARE(table_sql(), QStringLiteral("CREATE TABLE archive (id INTEGER PRIMARY KEY,date TEXT, title TEXT, content TEXT, picture TEXT)"));
        QVERIFY(store::view().empty());

        QCOMPARE(root->windowTitle(), QStringLiteral("Kestrova"));
        QCOMPARE(root->size(), QSize(740, 566));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(root->minimumSize(), root->maximumSize());
        const QSize screen = screen_size(root.get());
        // The expected corner is worked out from the screen the test runs on, so the check holds
        // on any display.
        QCOMPARE(root->pos(), centred_position(screen.width(), screen.height(), 740, 566));
        QVERIFY(!root->windowIcon().isNull());

        auto* wallpaper = root->findChild<QLabel*>(QStringLiteral("my_label"));
        QVERIFY(wallpaper);
        // Measured in device-independent pixels, so a screen with a scale factor gives the same
        // numbers.
        QCOMPARE(wallpaper->pixmap().deviceIndependentSize().toSize(), QSize(700, 467));
        QCOMPARE(wallpaper->contentsMargins(), QMargins(20, 20, 20, 20));

        // Object names with their labels, in the order the buttons stand from left to right. The
        // position check below depends on that order.
        const std::pair<const char*, const char*> buttons[] = {
            {"button_open_admin", "Admin"}, {"button_open_window", "Open"},
            {"button_open_info", "Info"}, {"button_close_info", "Close"}};
        for (const auto& [name, text] : buttons) {
            auto* button = root->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            QCOMPARE(button->text(), QString::fromLatin1(text));
            QCOMPARE(button->width(), 70);
            // family() gives the name that was asked for, not the font the system found for it, so
            // this holds on a machine without Helvetica.
            QCOMPARE(button->font().family(), QStringLiteral("Helvetica"));
            QCOMPARE(button->font().pixelSize(), 18);
        }
        QVERIFY(root->findChild<QPushButton*>(QStringLiteral("button_close_info"))->styleSheet().contains(QStringLiteral("green")));
        root->show();
        // The positions are read only after the window is on the screen, when the layout has
        // placed the buttons.
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        // The four buttons sit in one row beneath the wallpaper, in the order Admin, Open, Info, Close.
        int last_x = -1;
        for (const auto& [name, text] : buttons) {
            auto* button = root->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY(button->geometry().top() > wallpaper->geometry().bottom());
            QVERIFY(button->x() > last_x);
            last_x = button->x();
        }
    }

    void second_start_changes_nothing()
    {
        work_dir dir(work_dir::setup::with_pictures);
        scripted_dialogs ask;
        start_kestrova(application(), ask);
        // Only the record names a.jpg; no such file is written. The images folder must therefore
        // still be empty at the end.
        store::insert(QStringLiteral("01.01.2025"), QStringLiteral("kept"), QString(), QStringLiteral("./images/a.jpg"));
        QFile db(QStringLiteral("data/kestrova.db"));
        QVERIFY(db.open(QIODevice::ReadOnly));
        // Comparing all bytes is stricter than comparing records: SQLite counts each change in the
        // file's header, so even a write that alters no row would show.
        const QByteArray before = db.readAll();
        // The same QFile is opened again after the second start, which fails on one that is still
        // open.
        db.close();
        start_kestrova(application(), ask);
        QVERIFY(db.open(QIODevice::ReadOnly));
        QCOMPARE(db.readAll(), before);
        QCOMPARE(QDir(QStringLiteral("images")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void start_up_sweeps_only_what_imports_left_and_keeps_the_dialogs_settings_here()
    {
        work_dir dir(work_dir::setup::with_pictures);
        QDir().mkpath(QStringLiteral("images/.kestrova-import"));
        write_file(QStringLiteral("images/.kestrova-import/Xa81bc"), "half a picture");
        write_test_picture(QStringLiteral("images/.kestrova-import-x.jpg"), {20, 10});  // a user's own picture
        // Another copy of the program writing a picture right now holds a lock on its file.
        write_file(QStringLiteral("images/.kestrova-import/Yc73de"), "being written");
        QFile being_written(QStringLiteral("images/.kestrova-import/Yc73de"));
        QVERIFY(being_written.open(QIODevice::ReadOnly));
        // A flock belongs to the open file and not to the process. Start-up opens the file for
        // itself, so it meets this lock as it would another program's, although both run in this
        // process.
        QCOMPARE(::flock(being_written.handle(), LOCK_EX), 0);
        scripted_dialogs ask;
        start_kestrova(application(), ask);
        QCOMPARE(QDir(QStringLiteral("images/.kestrova-import")).entryList(QDir::Files | QDir::Hidden), QStringList{"Yc73de"});
        // Closing the file gives up the lock, and the next start may then remove what is left.
        being_written.close();
        start_kestrova(application(), ask);
        QCOMPARE(QDir(QStringLiteral("images/.kestrova-import")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(QFileInfo::exists(QStringLiteral("images/.kestrova-import-x.jpg")));
        // The trash keeps a removed picture for thirty days; start-up deletes what is older.
        QVERIFY(QDir().mkpath(QStringLiteral("images/.kestrova-trash")));
        // The time of removal is passed into the name, so files written just now can stand for old
        // ones. 40 days lies beyond the limit of thirty and 2 days within it.
        const QString old_file = QStringLiteral("images/.kestrova-trash/") +
                                 trash_name_for(QStringLiteral("./images/old.jpg"), QDateTime::currentDateTime().addDays(-40));
        const QString recent_file = QStringLiteral("images/.kestrova-trash/") +
                                    trash_name_for(QStringLiteral("./images/recent.jpg"), QDateTime::currentDateTime().addDays(-2));
        write_file(old_file, "old");
        write_file(recent_file, "recent");
        start_kestrova(application(), ask);
        // The old files are deleted on the background workers after start_kestrova has returned,
        // so the test waits for them before it looks.
        QVERIFY(workers(work_kind::background).waitForDone(30000));
        QVERIFY(!QFileInfo::exists(old_file));
        QVERIFY(QFileInfo::exists(recent_file));
        // The file dialog's last folder and history go beside the database, not into the home folder.
        QCOMPARE(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(), dir.path(QStringLiteral("data/QtProject.conf")));
    }

    // Each block spoils one thing and names the step that must notice it. Together they fix the
    // order: the data folder at 1, the database at 2, the image folder at 4, the images folder at
    // 6 and the picture file at 7. Whatever an earlier step made stays in place.
    void bad_working_directories_stop_at_their_step()
    {
        scripted_dialogs ask;
        {
            // No image folder: the data folder and the database are made, images is not.
            work_dir dir(work_dir::setup::empty);
            QCOMPARE(failing_step(ask), 4);
            // The table is already there when step 4 fails.
            QCOMPARE(table_sql().isEmpty(), false);
            QVERIFY(!QFileInfo::exists(QStringLiteral("images")));
        }
        {
            work_dir dir(work_dir::setup::with_pictures);
            write_file(QStringLiteral("images"), "not a folder");
            QCOMPARE(failing_step(ask), 6);
            QVERIFY(QFileInfo(QStringLiteral("data/kestrova.db")).isFile());
            QVERIFY(QFileInfo(QStringLiteral("images")).isFile());
        }
        {
            work_dir dir(work_dir::setup::with_pictures);
            write_file(QStringLiteral("data"), "not a folder");
            QCOMPARE(failing_step(ask), 1);
            QVERIFY(QFileInfo(QStringLiteral("data")).isFile());
        }
        {
            work_dir dir(work_dir::setup::with_pictures);
            QDir().mkpath(QStringLiteral("data"));
            // A file that never was a database, with no copy to restore from: start-up must stop
            // and leave the user's bytes as they are.
            write_file(QStringLiteral("data/kestrova.db"), "my notes");
            QCOMPARE(failing_step(ask), 2);
            QFile kept(QStringLiteral("data/kestrova.db"));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("my notes"));
        }
        {
            work_dir dir(work_dir::setup::with_pictures);
            // image and images are two folders. Without image the start stops at step 4; with it
            // but without this file it gets as far as step 7.
            QVERIFY(QFile::remove(QStringLiteral("image/tapeta_przyciety.jpg")));
            QCOMPARE(failing_step(ask), 7);
        }
    }

    // The four kinds of damage are met at different points of start-up, yet question, result and
    // report must be the same for all.
    void a_damaged_database_is_replaced_by_its_copy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("journal");
        QTest::newRow("bad header") << QStringLiteral("bad header") << QByteArray();
        // SQLite reads a journal beside the file before the file; one that is not a journal it removes.
        QTest::newRow("bad header and a stray journal") << QStringLiteral("bad header") << QByteArray("a write cut off");
        QTest::newRow("truncated") << QStringLiteral("truncated") << QByteArray();
        QTest::newRow("garbage in a page of the table") << QStringLiteral("garbage") << QByteArray();
    }
    void a_damaged_database_is_replaced_by_its_copy()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, journal);
        work_dir dir;
        const QString copy = archive_with_a_copy(300);
        // The mode is set by hand to one that a newly created file would not usually get, so
        // finding it again at the end shows that it was carried over to the restored file.
        QCOMPARE(::chmod("data/kestrova.db", 0640), 0);
        damage_database(how);
        // Taken before the start, since afterwards these bytes must be found under another name.
        const QByteArray damaged = read_file(QStringLiteral("data/kestrova.db"));
        if (!journal.isEmpty())
            write_file(QStringLiteral("data/kestrova.db-journal"), journal);
        // Gives the wording that the question must quote. It has to be asked before the start,
        // while the damaged file is still in place.
        const std::optional<QString> damage = backups::damage_of();
        QVERIFY(damage);

        scripted_dialogs ask;
        ask.choices = {QStringLiteral("Restore")};
        // 2 is the standard error stream; capturing begins before the start so that the report is
        // caught.
        captured_output err(2);
        const auto root = start_kestrova(application(), ask);
        // Damage where SQLite opens the file is met at step 2, the rest by the window's check.
        QVERIFY(root->take_database_check());
        // The question shows the time held in the copy's file name, so it is read from there and
        // not from the clock.
        const QString shown = shown_time(parse_backup_name(QFileInfo(copy).fileName())->taken);
        // Comparing the whole list also shows that the user was asked only once. The entry holds
        // the title, the text and the buttons, parted by bars.
        QCOMPARE(ask.take(), QStringList{QStringLiteral("?Kestrova|The archive's database data/kestrova.db is damaged: %1.\n\n"
                                                        "Restore the copy of %2, which holds 300 records? The damaged file "
                                                        "is kept.|Restore/Quit").arg(*damage, shown)});

        const std::vector<archive_record> records = store::view();
        // 300 and not 301: the record added after the copy is not in the restored database, and
        // Record 300 is the newest again.
        QCOMPARE(records.size(), std::size_t(300));
        QCOMPARE(records.front().title, QStringLiteral("Record 300"));
        const QStringList kept = QDir(QStringLiteral("data")).entryList({QStringLiteral("kestrova.db.damaged-*")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(read_file(QStringLiteral("data/") + kept.first()), damaged);
        // A journal left beside the restored file would be taken by SQLite as belonging to it.
        QVERIFY(!QFileInfo::exists(QStringLiteral("data/kestrova.db-journal")));
        struct stat restored {};
        QCOMPARE(::stat("data/kestrova.db", &restored), 0);
        // The mask drops the bits for the file's type and keeps the permissions.
        QCOMPARE(restored.st_mode & 07777, mode_t(0640));
        QCOMPARE(err.text(), QStringLiteral("kestrova: data/kestrova.db was damaged and is kept as data/%1; the copy of %2 "
                                            "(300 records) is in its place\n").arg(kept.first(), shown));
    }

    // Three ways to end without a restore: the user declines, closes the box, which answers with
    // an empty text, or has no copy, in which case nothing is asked at all.
    void a_damaged_database_without_a_restore_stops_at_step_two_data()
    {
        QTest::addColumn<bool>("with_copy");
        QTest::addColumn<QString>("answer");
        QTest::newRow("quit") << true << QStringLiteral("Quit");
        QTest::newRow("box closed") << true << QString();
        QTest::newRow("no copy") << false << QString();
    }
    void a_damaged_database_without_a_restore_stops_at_step_two()
    {
        QFETCH(bool, with_copy);
        QFETCH(QString, answer);
        work_dir dir;
        const QString copy = with_copy ? archive_with_a_copy(1) : QString();
        damage_database(QStringLiteral("bad header"));
        const QByteArray damaged = read_file(QStringLiteral("data/kestrova.db"));

        scripted_dialogs ask;
        if (with_copy)
            ask.choices = {answer};
        const auto [step, report] = failure_of_start(ask);
        QCOMPARE(step, 2);
        // The words after the last colon are SQLite's own message for a file with a wrong
        // signature.
        QCOMPARE(report, QStringLiteral("start-up step 2 (open the database) failed: data/kestrova.db is damaged: "
                                        "file is not a database"));
        QCOMPARE(ask.take().size(), with_copy ? 1 : 0);
        // Declining changes nothing: the damaged file keeps its name and its bytes, and no second
        // file appears beside it.
        QCOMPARE(read_file(QStringLiteral("data/kestrova.db")), damaged);
        QCOMPARE(QDir(QStringLiteral("data")).entryList({QStringLiteral("kestrova.db.damaged-*")}), QStringList());
    }

    // Damage deeper in the file than SQLite reads to open it is found once the main window is
    // painted. Kept, it ends the program with start-up's report, and no window reads the records.
    void damage_found_after_the_first_paint_is_kept_when_asked()
    {
        work_dir dir;
        archive_with_a_copy(300);
        // Only the table's root page is spoilt. The header and the schema on page 1 can still be
        // read, so opening the database succeeds.
        damage_database(QStringLiteral("garbage"));
        const QByteArray damaged = read_file(QStringLiteral("data/kestrova.db"));
        const std::optional<QString> damage = backups::damage_of();
        QVERIFY(damage);

        scripted_dialogs ask;
        ask.choices = {QStringLiteral("Quit")};
        captured_output err(2);
        const auto root = start_kestrova(application(), ask);
        // The start itself asks nothing; the question comes only once the window is shown.
        QCOMPARE(ask.take(), QStringList());
        root->show();
        // Runs the event loop until the report arrives, since the check has not finished when
        // show() returns.
        QTRY_COMPARE(err.text(), QStringLiteral("kestrova: start-up step 2 (open the database) failed: data/kestrova.db is "
                                                "damaged: %1\n").arg(*damage));
        QCOMPARE(ask.take().size(), 1);
        // After the refusal the check must keep saying no. Both window openers are then called
        // directly, and neither may bring up a window that reads the damaged records.
        QVERIFY(!root->take_database_check());
        root->open_admin();
        root->open_window();
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<editor_window*>(w) && !qobject_cast<viewer_window*>(w));
        QCOMPARE(read_file(QStringLiteral("data/kestrova.db")), damaged);
    }

    void a_locked_database_is_not_damaged()
    {
        work_dir dir;
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QString());
        std::atomic<bool> locked{false};
        // Another program holds the database for a moment, as its write would.
        std::thread other([&] {
            // A connection of its own, as another program would have. BEGIN EXCLUSIVE keeps others
            // from reading as well as writing until the COMMIT.
            SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
            db.exec("BEGIN EXCLUSIVE");
            // Set only once the lock is held. The test waits for it, so start-up does not begin
            // before the database is locked.
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            db.exec("COMMIT");
        });
        while (!locked)
            std::this_thread::yield();
        scripted_dialogs ask;
        const auto [step, report] = failure_of_start(ask);
        // Joined before the comparisons: one that fails returns from the test, and destroying a
        // thread that has not been joined ends the whole process.
        other.join();
        // Start-up must wait out the 300 milliseconds: no step fails, no question about damage is
        // asked, and the record is still there.
        QCOMPARE(step, 0);
        QCOMPARE(ask.take(), QStringList());
        QCOMPARE(store::view().size(), std::size_t(1));
    }

    void unwritable_data_folder_stops_at_step_two()
    {
        // For root the permission bits do not count, and the step would succeed.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        work_dir dir(work_dir::setup::with_pictures);
        QDir().mkpath(QStringLiteral("data"));
        // The folder can be entered and listed but not written. Step 1 is content with it, and
        // step 2 fails because it cannot create the database file.
        QFile::setPermissions(QStringLiteral("data"), QFile::ReadOwner | QFile::ExeOwner);
        scripted_dialogs ask;
        QCOMPARE(failing_step(ask), 2);
        // Write permission comes back before dir is destroyed, so that the folder's content can be
        // removed.
        QFile::setPermissions(QStringLiteral("data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void child_windows_minimise_and_restore_the_main_window()
    {
        work_dir dir(work_dir::setup::with_pictures);
        scripted_dialogs ask;
        const auto root = start_kestrova(application(), ask);
        root->show();

        // Tab follows the buttons left to right.
        const auto button = [&](const char* name) { return root->findChild<QPushButton*>(QString::fromLatin1(name)); };
        QCOMPARE(button("button_open_admin")->nextInFocusChain(), button("button_open_window"));
        QCOMPARE(button("button_open_window")->nextInFocusChain(), button("button_open_info"));
        QCOMPARE(button("button_open_info")->nextInFocusChain(), button("button_close_info"));

        // click() runs the button's handler before it returns, so the result can be checked on the
        // next line.
        button("button_open_admin")->click();
        QVERIFY(root->isMinimized());
        // A screen reader still hears the window's title while it is minimised.
        QCOMPARE(QAccessible::queryAccessibleInterface(root.get())->text(QAccessible::Name), QStringLiteral("Kestrova"));
        // A QPointer turns null when its window is deleted, which is how the test sees the editor
        // go.
        QPointer<editor_window> editor;
        // The editor has no parent, so findChild on the main window would not find it; it is
        // looked for among all top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<editor_window*>(w))
                editor = e;
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->parentWidget(), nullptr);

        // Closed through the title bar: nothing is restored.
        editor->close();
        QTRY_VERIFY(editor.isNull());
        QVERIFY(root->isMinimized());

        // Brought back by hand, so that the second round starts from a visible window and the
        // restore at its end can be told from this one.
        root->showNormal();
        root->findChild<QPushButton*>(QStringLiteral("button_open_admin"))->click();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<editor_window*>(w))
                editor = e;
        // The editor's own close button, unlike the title bar, brings the main window back.
        editor->findChild<QPushButton*>(QStringLiteral("button_close_window_admin"))->click();
        QTRY_VERIFY(editor.isNull());
        QVERIFY(!root->isMinimized());
    }

    void info_twice_and_close_takes_every_window()
    {
        work_dir dir(work_dir::setup::with_pictures);
        scripted_dialogs ask;
        auto root = start_kestrova(application(), ask);
        root->show();
        auto* info = root->findChild<QPushButton*>(QStringLiteral("button_open_info"));
        info->click();
        root->showNormal();
        info->click();
        root->findChild<QPushButton*>(QStringLiteral("button_open_admin"))->click();
        // Guarded pointers again: null at the end means that the windows were deleted and not
        // merely hidden.
        QList<QPointer<QWidget>> children;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<info_window*>(w) || qobject_cast<editor_window*>(w))
                children << w;
        // Two information windows and one editor: a second click on Info opens another window and
        // does not reuse the first.
        QCOMPARE(children.size(), 3);

        root->findChild<QPushButton*>(QStringLiteral("button_close_info"))->click();
        // No event loop runs between the click and this check, so the windows must be gone by the
        // time the handler returns.
        for (const QPointer<QWidget>& child : children)
            QVERIFY(child.isNull());
    }

    void the_guard_reports_and_returns()
    {
        captured_output err(2);
        bool after = false;
        // An exception's own message is reported after the handler's name. The 42 thrown next is
        // no std::exception and has no message, so the report says unknown error.
        guarded("insert_record", [] { throw std::runtime_error("database is locked"); });
        guarded("fill_out", [] { throw 42; });
        // Reached only if both guarded calls swallow what was thrown; an exception let through
        // would leave the test before this line.
        after = true;
        QVERIFY(after);
        QCOMPARE(err.text(), QStringLiteral("kestrova: insert_record: database is locked\nkestrova: fill_out: unknown error\n"));
    }
};

QTEST_MAIN(test_startup)
#include "test_startup.moc"
