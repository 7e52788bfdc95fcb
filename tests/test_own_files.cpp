// The program's own files and folders: written whole, with their modes, never through a link.
#include "archive/backups.h"
#include "archive/own_places.h"
#include "archive/trash.h"
#include "pictures/thumbnail_cache.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "store/archive_files.h"
#include "store/archive_paths.h"
#include "store/archive_store.h"
#include "store/history.h"
#include "tests/testing/fixture.h"
#include "tests/testing/importing.h"
#include "tests/testing/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QApplication& application()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

int mode_of(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 0777);
}

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Everything under a folder: each path with its kind, size, bytes and modification time.
QStringList snapshot(const QString& root)
{
    QStringList seen;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(info.filePath(), info.isDir() ? QStringLiteral("dir") : QString::number(info.size()),
                         QString::fromLatin1(bytes_of(info.filePath()).toHex().left(64)),
                         QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    seen.sort();
    return seen;
}

// Sets the umask while it lives.
class umask_as {
public:
    explicit umask_as(mode_t mask) : was_(::umask(mask)) {}
    ~umask_as() { ::umask(was_); }

private:
    mode_t was_;
};

stored_fields fields(const QString& title)
{
    return {stored_value::text(QStringLiteral("01.05.2024")), stored_value::text(title), stored_value::text(QString()),
            stored_value::text(QString())};
}

// The name the trash gives a file removed at that moment.
QString trashed_name(const QString& name, const QDateTime& when)
{
    return trash_name_for(QStringLiteral("./images/") + name, when);
}

}  // namespace

class test_own_files : public QObject {
    Q_OBJECT
private slots:
    void init() { qunsetenv("XDG_CACHE_HOME"); }

    // --- the kit ---------------------------------------------------------------------------

    void a_whole_file_never_replaces_unless_asked_data()
    {
        QTest::addColumn<bool>("there_before");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new name") << false << false << true << QByteArray("new");
        QTest::newRow("taken name kept") << true << false << false << QByteArray("old");
        QTest::newRow("taken name replaced when asked") << true << true << true << QByteArray("new");
    }
    void a_whole_file_never_replaces_unless_asked()
    {
        QFETCH(bool, there_before);
        QFETCH(bool, replace);
        QFETCH(bool, written);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        if (there_before)
            write_file(dir.filePath(QStringLiteral("f")), "old");
        const umask_as wide(0);
        const folder in = folder::at(dir.path());
        QCOMPARE(write_whole_file(in, QStringLiteral("f"), QByteArray("new"), 0600, replace), written);
        QCOMPARE(bytes_of(dir.filePath(QStringLiteral("f"))), after);
        if (written)
            QCOMPARE(mode_of(dir.filePath(QStringLiteral("f"))), 0600);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f")});
    }

    void a_file_given_up_leaves_nothing()
    {
        QTemporaryDir dir;
        const folder in = folder::at(dir.path());
        {
            new_file file(in, QStringLiteral(".part-"), 0600);
            file.write("half");
            QVERIFY(QFile::exists(file.path()));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void own_folders_are_never_links_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("found");  // what a link_in_the_way says, or the system's reason
        QTest::newRow("link to a folder") << "link" << "a link to ";
        QTest::newRow("file") << "file" << "Not a directory";
        QTest::newRow("fifo") << "fifo" << "Not a directory";
    }
    void own_folders_are_never_links()
    {
        QFETCH(QString, what);
        QFETCH(QString, found);
        QTemporaryDir dir, outside;
        const QString place = dir.filePath(QStringLiteral("own"));
        if (what == QStringLiteral("link"))
            QVERIFY(QFile::link(outside.path(), place));
        else if (what == QStringLiteral("file"))
            write_file(place, "x");
        else
            QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0600), 0);
        const folder in = folder::at(dir.path());
        try {
            in.own(QStringLiteral("own"), 0700);
            QFAIL("a folder was opened through something else");
        } catch (const link_in_the_way& error) {
            QCOMPARE(what, QStringLiteral("link"));
            QVERIFY2(error.found.startsWith(found), qPrintable(error.found));
            QCOMPARE(error.path, place);
        } catch (const file_error& error) {
            QCOMPARE(error.reason, found);
        }
        if (what == QStringLiteral("link"))
            QVERIFY(!in.remove_file(QStringLiteral("own")));
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // --- the mode policy -------------------------------------------------------------------

    void the_archives_own_files_are_private_whatever_the_umask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 002") << 002;
        QTest::newRow("umask 000") << 000;
    }
    void the_archives_own_files_are_private_whatever_the_umask()
    {
        QFETCH(int, mask);
        work_dir dir(work_dir::setup::with_pictures);
        const umask_as set(static_cast<mode_t>(mask));
        scripted_dialogs ask;
        const auto root = start_kestrova(application(), ask);
        store::insert_recorded(fields(QStringLiteral("Lake")));
        const std::atomic<bool> stop{false};
        const backups::copy_outcome copy = backups::copy_database({}, stop);
        QCOMPARE(int(copy.result), int(backups::copy_result::made));
        QCOMPARE(mode_of(QStringLiteral("data")), 0700);
        QCOMPARE(mode_of(QStringLiteral("data/kestrova.db")), 0600);
        QCOMPARE(mode_of(QStringLiteral("data/kestrova-history.db")), 0600);
        QCOMPARE(mode_of(QStringLiteral("data/backups")), 0700);
        QCOMPARE(mode_of(copy.path), 0600);
        // A picture the user imports follows the umask, as any program's new file.
        const QString chosen = dir.path(QStringLiteral("chosen.png"));
        write_test_picture(chosen, {20, 10});
        QCOMPARE(mode_of(import_picture(chosen).path), 0666 & ~mask);
    }

    void a_database_others_can_read_is_made_private_at_start()
    {
        work_dir dir(work_dir::setup::with_pictures);
        QVERIFY(QDir().mkpath(QStringLiteral("data")));
        {
            scripted_dialogs ask;
            start_kestrova(application(), ask);
        }
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QString());
        QCOMPARE(::chmod("data/kestrova.db", 0644), 0);
        captured_output err(2);
        scripted_dialogs ask;
        start_kestrova(application(), ask);
        QCOMPARE(mode_of(QStringLiteral("data/kestrova.db")), 0600);
        QCOMPARE(store::view().size(), std::size_t(1));
        const QString said = err.text();
        QCOMPARE(said.count(u'\n'), 1);
        QVERIFY2(said.startsWith(QStringLiteral("kestrova: data/kestrova.db could be read by other users")), qPrintable(said));
        // Private already: nothing more is said.
        captured_output again(2);
        start_kestrova(application(), ask);
        QCOMPARE(again.text(), QString());
    }

    // --- links where the program's own places are ------------------------------------------

    void links_where_the_programs_own_places_are_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("trash") << "images/.kestrova-trash";
        QTest::newRow("import") << "images/.kestrova-import";
        QTest::newRow("data") << "data";
        QTest::newRow("backups") << "data/backups";
        QTest::newRow("history") << "data/kestrova-history.db";
        QTest::newRow("cache") << "cache/thumbnails/normal";
    }
    void links_where_the_programs_own_places_are()
    {
        QFETCH(QString, place);
        work_dir dir(work_dir::setup::with_pictures);
        QVERIFY(QDir().mkpath(QStringLiteral("images")));
        QVERIFY(QDir().mkpath(QStringLiteral("data")));
        QVERIFY(QDir().mkpath(QStringLiteral("cache/thumbnails")));
        qputenv("XDG_CACHE_HOME", dir.path(QStringLiteral("cache")).toUtf8());
        const QDateTime long_ago = QDateTime::currentDateTime().addYears(-6);
        write_test_picture(QStringLiteral("images/a.png"), {40, 30});
        store::connect();
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), QStringLiteral("./images/a.png"));

        // The user's files elsewhere, old, some under names the trash would give.
        QTemporaryDir outside;
        write_file(outside.filePath(QStringLiteral("holiday.jpg")), "a holiday");
        write_file(outside.filePath(QStringLiteral("notes.txt")), "notes of 2020");
        write_file(outside.filePath(trashed_name(QStringLiteral("old.jpg"), long_ago)), "an old picture");
        write_file(outside.filePath(QStringLiteral(".kestrova-backup-x")), "not ours");
        write_file(outside.filePath(QStringLiteral("history")), "someone's file");
        for (const QString& name : QDir(outside.path()).entryList(QDir::Files | QDir::Hidden)) {
            QFile file(outside.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(long_ago, QFileDevice::FileModificationTime));
        }
        const bool is_history = place == QStringLiteral("data/kestrova-history.db");
        if (place == QStringLiteral("data"))
            QVERIFY(QDir(QStringLiteral("data")).removeRecursively());
        QVERIFY(QFile::link(is_history ? outside.filePath(QStringLiteral("history")) : outside.path(), place));
        const QStringList before = snapshot(outside.path());

        // Start-up says what it found.
        scripted_dialogs ask;
        std::unique_ptr<main_window> root;
        try {
            root = start_kestrova(application(), ask);
            QVERIFY(place != QStringLiteral("data"));
        } catch (const startup_error& error) {
            QCOMPARE(place, QStringLiteral("data"));
            QCOMPARE(error.step, 1);
        }
        QCOMPARE(ask.asked.size(), 1);
        QVERIFY2(ask.asked[0].contains(QStringLiteral("is a link to ") + outside.path()), qPrintable(ask.asked[0]));

        // Every write and deletion that would go through it refuses.
        const QString now_picture = dir.path(QStringLiteral("chosen.png"));
        write_test_picture(now_picture, {20, 10});
        if (place != QStringLiteral("data")) {
            const trash_move moved = move_to_trash(QStringLiteral("./images/a.png"), trashed_name(QStringLiteral("a.png"), QDateTime::currentDateTime()));
            QCOMPARE(int(moved.result), int(place.endsWith(QStringLiteral("trash")) ? trash_move::outcome::refused : trash_move::outcome::moved));
            try {
                empty_old_trash(QDateTime::currentDateTime());
            } catch (const trash_problem&) {
            }
            try {
                import_picture(now_picture);
            } catch (const std::runtime_error&) {
                QVERIFY(place.endsWith(QStringLiteral("import")));
            }
            const std::atomic<bool> stop{false};
            backups::copy_database({}, stop);
            try {
                backups::remove_abandoned_copies();
            } catch (const link_in_the_way&) {
                QVERIFY(place.endsWith(QStringLiteral("backups")));
            }
            try {
                store::insert_recorded(fields(QStringLiteral("Sea")));
            } catch (const std::exception&) {
                QVERIFY(is_history);
            }
            thumbnail_for(now_picture, 128, thumbnail_root());
        }
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(snapshot(outside.path()), before);
    }

    void a_killed_copy_leaves_no_temporary_past_the_next_start()
    {
        work_dir dir(work_dir::setup::with_pictures);
        QVERIFY(QDir().mkpath(QStringLiteral("data/backups")));
        // One left by a copy killed a moment ago, one that a running copy is writing (locked).
        write_file(QStringLiteral("data/backups/.kestrova-backup-killed"), "half a copy");
        write_file(QStringLiteral("data/backups/.kestrova-backup-running"), "being written");
        write_file(QStringLiteral("data/backups/notes.txt"), "mine");
        const int running = ::open("data/backups/.kestrova-backup-running", O_RDONLY | O_CLOEXEC);
        QVERIFY(running >= 0);
        QCOMPARE(::flock(running, LOCK_EX), 0);
        scripted_dialogs ask;
        start_kestrova(application(), ask);
        ::close(running);
        QCOMPARE(QDir(QStringLiteral("data/backups")).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".kestrova-backup-running"), QStringLiteral("notes.txt")}));
    }

    // --- the trash's expiry ----------------------------------------------------------------

    void the_trash_expires_only_its_own_regular_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("stamped_old");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("old file") << "file" << true << true;
        QTest::newRow("young file") << "file" << false << false;
        QTest::newRow("file without the trash's name") << "plain" << true << false;
        QTest::newRow("link to a file elsewhere") << "link" << true << false;
        QTest::newRow("folder") << "folder" << true << false;
        QTest::newRow("fifo") << "fifo" << true << false;
    }
    void the_trash_expires_only_its_own_regular_files()
    {
        QFETCH(QString, kind);
        QFETCH(bool, stamped_old);
        QFETCH(bool, deleted);
        work_dir dir;
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("keep.jpg"));
        write_file(target, "elsewhere");
        const QString trash = QStringLiteral("images/") + trash_folder_name;
        QVERIFY(QDir().mkpath(trash));
        const QDateTime now = QDateTime::currentDateTime();
        const QString name = kind == QStringLiteral("plain")
                                 ? QStringLiteral("dropped.jpg")
                                 : trashed_name(QStringLiteral("p.jpg"), stamped_old ? now.addDays(-40) : now.addDays(-1));
        const QString path = trash + u'/' + name;
        if (kind == QStringLiteral("file") || kind == QStringLiteral("plain"))
            write_file(path, "trashed");
        else if (kind == QStringLiteral("link"))
            QVERIFY(QFile::link(target, path));
        else if (kind == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(path));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == QStringLiteral("plain")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addYears(-5), QFileDevice::FileModificationTime));
        }
        QCOMPARE(empty_old_trash(now), deleted ? 1 : 0);
        QCOMPARE(kind_of_entry(path) == entry_kind::nothing, deleted);
        QCOMPARE(bytes_of(target), QByteArray("elsewhere"));
    }
};

QTEST_MAIN(test_own_files)
#include "test_own_files.moc"
