/*
 * Exercises the naming, making, expiring and restoring of database copies against real files. The
 * tests that touch files first make a work_dir, then change data/kestrova.db through the store or
 * a connection of their own, and either call copy_database directly or let a backup_on_close
 * decide whether a copy is due. They judge the result by the returned outcome and by what is left
 * in the folders, so a stray temporary file fails them as surely as a missing copy. The after_step
 * callback holds or stops a copy at a known point, which spares the timing tests from depending on
 * how fast the disk is.
 */
#include "archive/backup_names.h"
#include "archive/backup_on_close.h"
#include "archive/backups.h"
#include "archive/damaged_database.h"
#include "archive/keep_rule.h"
#include "store/archive_store.h"
#include "tests/testing/fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// With the default sequence of 1 the name has no suffix; from 2 on it ends in "-2", "-3" and so on
// before the extension.
QString copy_name(const QDateTime& taken, int sequence = 1)
{
    return name_of_backup(taken, sequence);
}

// Every file in the folder, hidden ones too: a temporary file left behind shows here.
QStringList files_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The permission bits with setuid, setgid and sticky, but without the file type. A failed stat
// gives -1, which equals no real mode, so a missing file fails the comparison.
int mode_of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// SQLite answers a sound database with the single row "ok" and a broken one with rows that name
// the problems; only the first row is read, which is enough to tell them apart.
QString integrity_of(const QString& path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    return QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString());
}

QStringList titles_in(const QString& path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT title FROM archive ORDER BY id");
    QStringList titles;
    while (query.executeStep())
        titles << QString::fromStdString(query.getColumn(0).getString());
    return titles;
}

// Records with texts long enough that the table spans many pages.
void fill_table(int records, int content_bytes)
{
    SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
    // One transaction for all the rows: each insert would otherwise be a commit of its own, far
    // too slow for the 100000 rows one test asks for. Leaving the function without commit() rolls
    // everything back.
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, "INSERT INTO archive VALUES (NULL, ?, ?, ?, ?)");
    const std::string content(std::size_t(content_bytes), 'x');
    for (int i = 1; i <= records; ++i) {
        insert.bind(1, "01.05.2024");
        insert.bind(2, "Record " + std::to_string(i));
        insert.bind(3, content);
        insert.bind(4, "./images/p" + std::to_string(i) + ".jpg");
        insert.exec();
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        insert.reset();
    }
    transaction.commit();
}

// The process's umask for as long as it lives.
class umask_set {
public:
    // umask() sets the new mask and returns the one it replaces, so a single call both changes and
    // remembers it.
    explicit umask_set(mode_t mask) : previous_(::umask(mask)) {}
    // Runs on an early return too, so a QVERIFY that fails midway does not leak the mask into the
    // tests after it.
    ~umask_set() { ::umask(previous_); }

private:
    mode_t previous_;
};

// A fixed moment, handed to the keep rule and to the restore, so that expected names and ages do
// not depend on the clock of the machine running the tests.
const QDateTime now(QDate(2026, 12, 17), QTime(21, 30, 5));

}  // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table for
// the slot of the same name without the ending, which then runs once for every row.
class test_backups : public QObject {
    Q_OBJECT
private slots:
    void names_read_back_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<bool>("is_backup");
        QTest::addColumn<QDateTime>("taken");
        QTest::addColumn<int>("sequence");
        QTest::newRow("first of its second") << "kestrova-2026-12-17-213005.db" << true << now << 1;
        QTest::newRow("third of its second") << "kestrova-2026-12-17-213005-3.db" << true << now << 3;
        QTest::newRow("no such month") << "kestrova-2026-13-17-213005.db" << false << QDateTime() << 0;
        QTest::newRow("temporary file") << ".kestrova-backup-a1B2c3" << false << QDateTime() << 0;
        QTest::newRow("another extension") << "kestrova-2026-12-17-213005.db-journal" << false << QDateTime() << 0;
        QTest::newRow("a person's file") << "notes.txt" << false << QDateTime() << 0;
    }
    void names_read_back()
    {
        QFETCH(QString, file_name);
        QFETCH(bool, is_backup);
        QFETCH(QDateTime, taken);
        QFETCH(int, sequence);
        const auto name = parse_backup_name(file_name);
        QCOMPARE(name.has_value(), is_backup);
        // Rows that are no backup end here; their taken and sequence columns are only fillers.
        if (!name)
            return;
        QCOMPARE(name->taken, taken);
        QCOMPARE(name->sequence, sequence);
        // The round trip must give the same text again: sequence 1 must come back without a suffix
        // and 3 with "-3".
        QCOMPARE(name_of_backup(name->taken, name->sequence), file_name);
        // Both rows that reach this line hold the same moment, so one literal serves them. A new
        // valid row with another time would need a column for the shown text.
        QCOMPARE(shown_time(name->taken), QStringLiteral("17.12.2026 21:30:05"));
    }

    void keep_rule_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expired");
        const QDateTime morning(now.date(), QTime(10, 0));
        // A first copy taken at that full hour, the given number of days before the fixed day; day
        // 0 is the day itself.
        const auto days_ago = [&](int days, int hour) { return copy_name(QDateTime(now.date().addDays(-days), QTime(hour, 0))); };
        {
            QStringList names{QStringLiteral("notes.txt"), QStringLiteral(".kestrova-backup-x1y2z3")};
            for (int i = 0; i < 12; ++i)
                names << copy_name(morning.addSecs(i));
            // The newest of the day is among the ten newest: the two oldest go, nothing else.
            QTest::newRow("twelve today") << names << QStringList{copy_name(morning), copy_name(morning.addSecs(1))};
        }
        {
            QStringList names, expired;
            for (int day = 0; day < 35; ++day)
                names << days_ago(day, 12);
            // Days 0 to 9 are the ten newest and days 10 to 29 stay as the daily copies of a
            // thirty-day span that counts today, so day 30 is the first to go.
            for (int day = 30; day < 35; ++day)
                expired << days_ago(day, 12);
            QTest::newRow("one a day for 35 days") << names << expired;
        }
        {
            QStringList names;
            for (int day = 0; day < 5; ++day)
                for (int hour : {8, 12, 18})
                    names << days_ago(day, hour);
            // The ten newest reach day 3 at 18:00; of days 3 and 4 only their newest stay.
            QTest::newRow("three a day for five days")
                << names << QStringList{days_ago(3, 8), days_ago(3, 12), days_ago(4, 8), days_ago(4, 12)};
        }
        {
            QStringList names;
            // The names differ in sequence alone, so the age order must come from the number: 2 to
            // 11 are the ten newest and 1 goes. Compared as text, "-10" would come before "-2".
            for (int sequence = 1; sequence <= 11; ++sequence)
                names << copy_name(morning, sequence);
            QTest::newRow("eleven in one second") << names << QStringList{copy_name(morning, 1)};
        }
        // Far outside the daily span, yet three copies are fewer than ten, so age alone removes
        // none of them.
        QTest::newRow("old copies among the ten newest")
            << QStringList{days_ago(100, 8), days_ago(200, 8), days_ago(365, 8)} << QStringList{};
        {
            QStringList names;
            for (int day = 0; day < 40; ++day)
                names << days_ago(day, 12);
            for (int i = 0; i < 10; ++i)
                names << copy_name(QDateTime(now.date().addDays(1), QTime(9, 0)).addSecs(i));
            QStringList expired;
            // Ten copies from a clock set ahead are the ten newest; the days before keep their daily copy.
            for (int day = 30; day < 40; ++day)
                expired << days_ago(day, 12);
            QTest::newRow("copies dated tomorrow") << names << expired;
        }
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void keep_rule()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expired);
        QStringList found = expired_backups(names, now);
        // Both lists are sorted because the order in which expired names are returned is not part
        // of what is tested.
        found.sort();
        expired.sort();
        QCOMPARE(found, expired);
    }

    void a_change_leaves_a_private_checked_copy_data()
    {
        QTest::addColumn<int>("mask");
        // The usual mask, one that takes nothing away, and one that already hides everything from
        // others. Under 000 the copy is private only if its mode is asked for explicitly.
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 000") << 000;
        QTest::newRow("umask 077") << 077;
    }
    void a_change_leaves_a_private_checked_copy()
    {
        QFETCH(int, mask);
        work_dir dir;
        const umask_set masked{static_cast<mode_t>(mask)};
        // Made before the inserts, because a change counts from the moment this object is
        // constructed; no_change_no_copy shows the opposite order, where start() declines.
        backups::backup_on_close backup;
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QStringLiteral("it's calm"), QString());
        store::insert(QStringLiteral("02.05.2024"), QStringLiteral("Shore"), QString(), QString());
        QVERIFY(backup.start());
        const backups::copy_outcome outcome = backup.finish_within(std::chrono::minutes(1));
        QCOMPARE(int(outcome.result), int(backups::copy_result::made));
        const QStringList files = files_in(QStringLiteral("data/backups"));
        QCOMPARE(files.size(), 1);
        QVERIFY(parse_backup_name(files.first()));
        QCOMPARE(QStringLiteral("data/backups/") + files.first(), outcome.path);
        // Checked under all three masks: the copy holds the whole archive, so neither it nor its
        // folder may be open to other users.
        QCOMPARE(mode_of(outcome.path), 0600);
        QCOMPARE(mode_of(QStringLiteral("data/backups")), 0700);
        QCOMPARE(integrity_of(outcome.path), QStringLiteral("ok"));
        QCOMPARE(titles_in(outcome.path), (QStringList{QStringLiteral("Lake"), QStringLiteral("Shore")}));
        // Asked again, the close tells the same.
        QCOMPARE(backup.finish_within(std::chrono::milliseconds(0)).path, outcome.path);
    }

    void a_change_by_another_program_counts()
    {
        work_dir dir;
        backups::backup_on_close backup;
        // A separate connection that bypasses the store, so the change can be noticed only from
        // the database itself. The insert commits on its own, before start(), and the connection
        // stays open while the copy is made.
        SQLite::Database other("data/kestrova.db", SQLite::OPEN_READWRITE);
        other.exec("INSERT INTO archive VALUES (NULL, '01.05.2024', 'From elsewhere', '', '')");
        QVERIFY(backup.start());
        QCOMPARE(int(backup.finish_within(std::chrono::minutes(1)).result), int(backups::copy_result::made));
        QCOMPARE(files_in(QStringLiteral("data/backups")).size(), 1);
    }

    void no_change_no_copy()
    {
        work_dir dir;
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Before"), QString(), QString());
        backups::backup_on_close backup;
        // Reading changes nothing.
        QCOMPARE(store::view().size(), std::size_t(1));
        // The insert came before the object was made and the view only reads, so there is nothing
        // to copy and not even the folder is created.
        QVERIFY(!backup.start());
        QVERIFY(!QFileInfo::exists(QStringLiteral("data/backups")));
    }

    void copies_of_one_second_get_their_own_names()
    {
        work_dir dir;
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QString());
        // Every second the copy may be taken in has a copy already.
        const QDateTime start = QDateTime::currentDateTime();
        QDir().mkpath(QStringLiteral("data/backups"));
        QStringList taken;
        // Seven seconds are covered, from one before the start to five after, so the copy finds
        // the unsuffixed name taken even when the clock moves on while it runs.
        for (int s = -1; s <= 5; ++s) {
            taken << copy_name(start.addSecs(s));
            QFile placeholder(QStringLiteral("data/backups/") + taken.last());
            QVERIFY(placeholder.open(QIODevice::WriteOnly));
            placeholder.write("an earlier copy");
        }
        const std::atomic<bool> stop{false};
        const backups::copy_outcome outcome = backups::copy_database({}, stop);
        QCOMPARE(int(outcome.result), int(backups::copy_result::made));
        const auto name = parse_backup_name(QFileInfo(outcome.path).fileName());
        QVERIFY(name);
        // The unsuffixed name counts as 1, so the first free one is 2.
        QCOMPARE(name->sequence, 2);
        QVERIFY(taken.contains(copy_name(name->taken)));
        QFile earlier(QStringLiteral("data/backups/") + copy_name(name->taken));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        // The placeholder's content shows that the new copy did not replace the file whose name it
        // wanted.
        QCOMPARE(earlier.readAll(), QByteArray("an earlier copy"));
    }

    void the_keep_rule_runs_after_a_copy()
    {
        work_dir dir;
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QString());
        QDir().mkpath(QStringLiteral("data/backups"));
        // Twelve copies from the same day a year ago: the new copy makes eleven of them too many.
        const QDateTime year_ago(QDate::currentDate().addYears(-1), QTime(12, 0));
        // Empty files will do, since they are placed by the time in their names, not by their
        // content.
        for (int i = 0; i < 12; ++i) {
            QFile old(QStringLiteral("data/backups/") + copy_name(year_ago.addSecs(i)));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        const std::atomic<bool> stop{false};
        const backups::copy_outcome outcome = backups::copy_database({}, stop);
        QCOMPARE(int(outcome.result), int(backups::copy_result::made));
        QStringList expected;
        // With the new copy there are thirteen. It takes one of the ten places and the copies
        // numbered 3 to 11 the other nine; 0 to 2 go, as a day a year back is beyond the daily
        // span.
        for (int i = 3; i < 12; ++i)
            expected << copy_name(year_ago.addSecs(i));
        expected << QFileInfo(outcome.path).fileName();
        QCOMPARE(files_in(QStringLiteral("data/backups")), expected);
    }

    void temporary_files_of_a_process_that_is_gone_are_removed()
    {
        work_dir dir;
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QString());
        QDir().mkpath(QStringLiteral("data/backups"));
        // The real time, hiding the fixed one of the same name: the ages below are set as
        // modification times, which are measured against the system clock.
        const QDateTime now = QDateTime::currentDateTime();
        // However young, a temporary copy nobody holds locked belongs to a process that is gone;
        // one that another copy of the program is writing is locked, and stays.
        const std::pair<const char*, qint64> temporaries[] = {{".kestrova-backup-abandoned", 2 * 3600},
                                                              {".kestrova-backup-killed-just-now", 1},
                                                              {".kestrova-backup-being-written", 60},
                                                              {".notes-of-mine", 2 * 3600}};
        for (const auto& [name, age] : temporaries) {
            QFile file(QStringLiteral("data/backups/") + QString::fromLatin1(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
        const int writing = ::open("data/backups/.kestrova-backup-being-written", O_RDONLY | O_CLOEXEC);
        QVERIFY(writing >= 0);
        // A flock lock belongs to the open file description, so it holds against a second open of
        // the file even within this process, where an fcntl record lock would not. The descriptor
        // must stay open until the copy is done, as closing it releases the lock.
        QCOMPARE(::flock(writing, LOCK_EX), 0);
        const std::atomic<bool> stop{false};
        const backups::copy_outcome outcome = backups::copy_database({}, stop);
        ::close(writing);
        QCOMPARE(int(outcome.result), int(backups::copy_result::made));
        // The old file of another name stays although nobody locks it: only names with the backup
        // prefix are cleared. Names with a leading dot sort before the finished copy.
        QCOMPARE(files_in(QStringLiteral("data/backups")),
                 (QStringList{QStringLiteral(".kestrova-backup-being-written"), QStringLiteral(".notes-of-mine"),
                              QFileInfo(outcome.path).fileName()}));
    }

    void a_stopped_copy_leaves_nothing_data()
    {
        QTest::addColumn<int>("stop_after_step");
        QTest::newRow("before the first step") << 0;
        QTest::newRow("after the first step") << 1;
        QTest::newRow("after the third step") << 3;
    }
    void a_stopped_copy_leaves_nothing()
    {
        QFETCH(int, stop_after_step);
        work_dir dir;
        // Two rows of 3000 bytes do not fit a page of 4096, SQLite's default, so the table takes
        // at least twenty pages. At two pages a step, pages still remain after the third step.
        fill_table(20, 3000);
        // For row 0 the flag is set before the copy begins, so the callback must not run at all
        // and steps stays 0.
        std::atomic<bool> stop{stop_after_step == 0};
        int steps = 0;
        backups::copy_options options;
        options.pages_per_step = 2;
        options.after_step = [&](int remaining, const std::atomic<bool>&) {
            QVERIFY(remaining > 0);
            if (++steps == stop_after_step)
                stop = true;
        };
        const backups::copy_outcome outcome = backups::copy_database(options, stop);
        QCOMPARE(int(outcome.result), int(backups::copy_result::stopped));
        QCOMPARE(steps, stop_after_step);
        // An empty list also results when the folder does not exist, so this holds whether or not
        // the stopped copy got as far as making it.
        QCOMPARE(files_in(QStringLiteral("data/backups")), QStringList());
        QCOMPARE(files_in(QStringLiteral("data")), QStringList{QStringLiteral("kestrova.db")});
    }

    void a_close_stops_a_copy_not_done_in_time()
    {
        work_dir dir;
        fill_table(20, 3000);
        backups::copy_options options;
        options.pages_per_step = 2;
        // The copy is held after its first step until the close has given up on it.
        options.after_step = [](int, const std::atomic<bool>& stop) {
            // The bound of 60000 waits of a millisecond, about a minute at least, lets a broken
            // stop fail the test rather than hang it.
            for (int i = 0; i < 60000 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        backups::backup_on_close backup(options);
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QString());
        QVERIFY(backup.start());
        // With no time allowed the close sets the stop flag, which ends the hold above, so the
        // copy ends as stopped. The next test ignores the flag in its hold and gets abandoned
        // instead.
        QCOMPARE(int(backup.finish_within(std::chrono::milliseconds(0)).result), int(backups::copy_result::stopped));
        QVERIFY(backup.finished());
        QCOMPARE(files_in(QStringLiteral("data/backups")), QStringList());
    }

    void a_copy_held_up_past_its_stop_is_abandoned_without_its_file()
    {
        work_dir dir;
        fill_table(20, 3000);
        std::atomic<bool> held{false}, released{false};
        backups::copy_options options;
        options.pages_per_step = 2;
        // The first step's writes are held up, as the kernel holds up a writer of much data.
        options.after_step = [&](int, const std::atomic<bool>&) {
            held = true;
            for (int i = 0; i < 60000 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        backups::backup_on_close backup(options);
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QString());
        QVERIFY(backup.start());
        // The close must come while the copy is inside its first step; a stop before that could
        // end it in the ordinary way.
        while (!held)
            std::this_thread::yield();
        QCOMPARE(int(backup.finish_within(std::chrono::milliseconds(0)).result), int(backups::copy_result::abandoned));
        // Checked while the copy is still held, so its file must be gone before the copying itself
        // has ended.
        QCOMPARE(files_in(QStringLiteral("data/backups")), QStringList());
        // Abandoned is final: asking again with a longer wait does not change the answer.
        QCOMPARE(int(backup.finish_within(std::chrono::minutes(1)).result), int(backups::copy_result::abandoned));
        released = true;
        // The callback refers to held and released in this frame, so the copy has to end before
        // the test returns.
        for (int i = 0; i < 60000 && !backup.finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(backup.finished());
        // Checked once more because the released copy has since run to its end and must not have
        // brought a file back.
        QCOMPARE(files_in(QStringLiteral("data/backups")), QStringList());
    }

    void a_restore_keeps_the_damaged_file_beside_its_journal()
    {
        work_dir dir;
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QString());
        const std::atomic<bool> stop{false};
        QCOMPARE(int(backups::copy_database({}, stop).result), int(backups::copy_result::made));
        const auto damage = [](const QByteArray& bytes, const QByteArray& journal) {
            QFile::remove(QStringLiteral("data/kestrova.db"));
            QFile file(QStringLiteral("data/kestrova.db"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            QFile beside(QStringLiteral("data/kestrova.db-journal"));
            QVERIFY(beside.open(QIODevice::WriteOnly));
            beside.write(journal);
            // Differs from the 0600 of a copy, so the mode check at the end can tell whose mode
            // the restored file took.
            QCOMPARE(::chmod("data/kestrova.db", 0640), 0);
        };
        // Found before any damage is done and used for both restores, so restoring must leave the
        // copy in place.
        const std::optional<backups::sound_copy> copy = backups::newest_sound_copy();
        QVERIFY(copy);
        QCOMPARE(copy->records, qint64(1));

        damage("damaged once", "its journal");
        QCOMPARE(backups::restore_copy(*copy, backups::database_path, now), QStringLiteral("data/kestrova.db.damaged-2026-12-17-213005"));
        // A second restore in the same second keeps the first damaged file too.
        damage("damaged twice", "the second journal");
        QCOMPARE(backups::restore_copy(*copy, backups::database_path, now), QStringLiteral("data/kestrova.db.damaged-2026-12-17-213005-2"));

        // No kestrova.db-journal may remain, since SQLite could take a journal beside the restored
        // file for that file's own and roll it back into it. Each journal keeps the full name of
        // its damaged file plus "-journal", so the pairs stay matched.
        QCOMPARE(files_in(QStringLiteral("data")),
                 (QStringList{QStringLiteral("kestrova.db"), QStringLiteral("kestrova.db.damaged-2026-12-17-213005"),
                              QStringLiteral("kestrova.db.damaged-2026-12-17-213005-2"),
                              QStringLiteral("kestrova.db.damaged-2026-12-17-213005-2-journal"),
                              QStringLiteral("kestrova.db.damaged-2026-12-17-213005-journal")}));
        const auto bytes_of = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(bytes_of(QStringLiteral("data/kestrova.db.damaged-2026-12-17-213005")), QByteArray("damaged once"));
        QCOMPARE(bytes_of(QStringLiteral("data/kestrova.db.damaged-2026-12-17-213005-journal")), QByteArray("its journal"));
        QCOMPARE(bytes_of(QStringLiteral("data/kestrova.db.damaged-2026-12-17-213005-2")), QByteArray("damaged twice"));
        QCOMPARE(titles_in(QStringLiteral("data/kestrova.db")), QStringList{QStringLiteral("Lake")});
        QCOMPARE(mode_of(QStringLiteral("data/kestrova.db")), 0640);
    }

    void a_large_archive_is_copied_while_the_event_loop_answers()
    {
        work_dir dir;
        backups::copy_options options;
        std::atomic<int> ticks_during_copy{0};
        // The copy waits after its first step until the event loop has answered a tick: a copy
        // made on the GUI thread would find none and go on without.
        options.after_step = [&](int, const std::atomic<bool>&) {
            for (int i = 0; i < 60000 && ticks_during_copy == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        backups::backup_on_close backup(options);
        // Filled after the backup object was made, so that these rows are the change that makes
        // start() begin a copy.
        fill_table(100000, 40);
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Ticks count only while the copy is unfinished; the first one after its end quits the
            // loop. The counter is atomic because the copy's callback reads it while the event
            // loop raises it.
            if (!backup.finished())
                ++ticks_during_copy;
            else
                loop.quit();
        });
        tick.start(1);
        QVERIFY(backup.start());
        loop.exec();
        const backups::copy_outcome outcome = backup.finish_within(std::chrono::minutes(1));
        QCOMPARE(int(outcome.result), int(backups::copy_result::made));
        // Had the copy run inside start(), no timer event could have been delivered before it
        // finished and the count would still be 0.
        QVERIFY(ticks_during_copy > 0);
        QCOMPARE(integrity_of(outcome.path), QStringLiteral("ok"));
        SQLite::Database copy(outcome.path.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(copy.execAndGet("SELECT count(*) FROM archive").getInt(), 100000);
    }
};

// Runs with a QCoreApplication, which gives the timer its event loop without needing a display.
QTEST_GUILESS_MAIN(test_backups)
#include "test_backups.moc"
