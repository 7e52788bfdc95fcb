// A damaged database and the files SQLite keeps beside it are only read until the person
// chooses: "Quit" leaves every byte of every file as it was, "Restore" moves the whole set
// aside under one name and puts the newest sound copy in its place.
#include "archive/backup_names.h"
#include "archive/backups.h"
#include "archive/damaged_database.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "store/archive_store.h"
#include "tests/testing/fixture.h"
#include "tests/testing/scripted_dialogs.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <map>

namespace {

using file_set = std::map<QString, QByteArray>;

QApplication& application()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// Every file under the folder, links and hidden ones included, with its bytes.
file_set files_under(const QString& folder)
{
    file_set files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    return files;
}

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Three records and a checked copy of them; the fourth record only the database holds.
void archive_with_a_copy()
{
    for (const char* title : {"Lake", "Forest", "Harbour"})
        store::insert(QStringLiteral("01.05.2024"), QString::fromLatin1(title), QString(), QString());
    const std::atomic<bool> stop{false};
    QCOMPARE(int(backups::copy_database({}, stop).result), int(backups::copy_result::made));
    store::insert(QStringLiteral("02.05.2024"), QStringLiteral("After the copy"), QString(), QString());
}

// The database as another program leaves it in WAL mode: its last commit only in the log,
// with the log's index beside it, as they stand while that program still has it open.
void leave_last_commit_in_the_log()
{
    file_set open_set;
    {
        SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("PRAGMA wal_autocheckpoint=0");
        db.exec("INSERT INTO archive VALUES (NULL, '03.05.2024', 'Only in the log', '', '')");
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString path = QStringLiteral("data/kestrova.db") + QString::fromLatin1(suffix);
            open_set[path] = bytes_of(path);
        }
    }
    for (const auto& [path, bytes] : open_set)
        write_bytes(path, bytes);
    QVERIFY(!open_set[QStringLiteral("data/kestrova.db-wal")].isEmpty());
}

void damage(const QString& how)
{
    QFile file(QStringLiteral("data/kestrova.db"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (how == QStringLiteral("zero length")) {
        QVERIFY(file.resize(0));
    } else if (how == QStringLiteral("all zeros")) {
        const qint64 size = file.size();
        file.write(QByteArray(size, '\0'));
    } else if (how == QStringLiteral("truncated")) {
        QVERIFY(file.resize(file.size() / 2));
    } else {
        file.write("not a database!!");
    }
}

// Start-up and the window's check of the whole file, as far as they go with the answer given;
// the step that stopped them, 0 when the program went on.
int start_and_check(dialogs& ask)
{
    try {
        const auto root = start_kestrova(application(), ask);
        root->show();
        return root->take_database_check() ? 0 : 2;
    } catch (const startup_error& error) {
        return error.step;
    }
}

}  // namespace

class test_damaged_files : public QObject {
    Q_OBJECT
private slots:
    void a_damaged_set_is_kept_or_moved_aside_whole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("in_the_log");
        QTest::addColumn<QString>("answer");
        const std::pair<const char*, bool> cases[] = {
            {"header", true}, {"zero length", false}, {"all zeros", false}, {"header", false}, {"truncated", false}};
        for (const auto& [how, in_the_log] : cases)
            for (const char* answer : {"Quit", "Restore"})
                QTest::addRow("%s%s, %s", in_the_log ? "WAL with the last commit, " : "", how, answer)
                    << QString::fromLatin1(how) << in_the_log << QString::fromLatin1(answer);
    }
    void a_damaged_set_is_kept_or_moved_aside_whole()
    {
        QFETCH(QString, how);
        QFETCH(bool, in_the_log);
        QFETCH(QString, answer);
        work_dir dir;
        archive_with_a_copy();
        if (in_the_log)
            leave_last_commit_in_the_log();
        damage(how);
        const file_set before = files_under(QStringLiteral("data"));

        scripted_dialogs ask;
        ask.choices = {answer};
        captured_output err(2);
        const int stopped_at = start_and_check(ask);
        const QStringList asked = ask.take();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("which holds 3 records")), qPrintable(asked.first()));

        if (answer == QStringLiteral("Quit")) {
            QCOMPARE(stopped_at, 2);
            QCOMPARE(files_under(QStringLiteral("data")), before);
            return;
        }
        QCOMPARE(stopped_at, 0);
        QStringList titles;
        for (const archive_record& record : store::view())
            titles.append(record.title);
        QCOMPARE(titles, (QStringList{QStringLiteral("Harbour"), QStringLiteral("Forest"), QStringLiteral("Lake")}));
        // The set went aside under one name, every file of it byte for byte.
        const QStringList kept = QDir(QStringLiteral("data")).entryList({QStringLiteral("kestrova.db.damaged-*")}, QDir::Files);
        QVERIFY(!kept.isEmpty());
        const QString stem = QStringLiteral("data/") + kept.first();
        int companions = 0;
        for (const QString& suffix : QStringList{QString()} + backups::companion_suffixes) {
            const QString original = QStringLiteral("data/kestrova.db") + suffix;
            if (!before.count(original))
                continue;
            QCOMPARE(bytes_of(stem + suffix), before.at(original));
            companions += suffix.isEmpty() ? 0 : 1;
        }
        QCOMPARE(kept.size(), 1 + companions);
        QCOMPARE(companions, in_the_log ? 2 : 0);
        for (const QString& suffix : backups::companion_suffixes)
            QVERIFY2(!QFileInfo::exists(QStringLiteral("data/kestrova.db") + suffix), qPrintable(suffix));
    }

    // Without a copy to offer, an empty file is a new archive, as SQLite makes one.
    void an_empty_database_without_copies_is_a_new_archive()
    {
        work_dir dir;
        damage(QStringLiteral("zero length"));
        QCOMPARE(backups::damage_of(), std::nullopt);
        scripted_dialogs ask;
        QCOMPARE(start_and_check(ask), 0);
        QCOMPARE(ask.take(), QStringList());
        QCOMPARE(store::view().size(), std::size_t(0));
    }

    // A sound database in WAL mode with its last commit in the log is read whole, through a
    // copy of the set; the log is applied only when the store opens the file itself.
    void a_sound_log_is_read_with_its_database()
    {
        work_dir dir;
        archive_with_a_copy();
        leave_last_commit_in_the_log();
        const file_set before = files_under(QStringLiteral("data"));
        QCOMPARE(backups::damage_of(backups::database_path, backups::check_depth::at_open), std::nullopt);
        QCOMPARE(backups::damage_of(), std::nullopt);
        QCOMPARE(files_under(QStringLiteral("data")), before);
        scripted_dialogs ask;
        QCOMPARE(start_and_check(ask), 0);
        QCOMPARE(ask.take(), QStringList());
        QCOMPARE(store::view().front().title, QStringLiteral("Only in the log"));
    }
};

QTEST_MAIN(test_damaged_files)
#include "test_damaged_files.moc"
