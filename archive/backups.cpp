#include "archive/backups.h"

#include "archive/backup_names.h"
#include "archive/keep_rule.h"
#include "archive/picture_holds.h"
#include "store/archive_files.h"
#include "store/file_modes.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QFileInfo>

#include <sys/file.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace backups {

namespace {

// Another program's write holds the database for milliseconds; the store waits this long for
// it too.
constexpr auto busy_limit = std::chrono::milliseconds(5000);
constexpr auto busy_pause = std::chrono::milliseconds(10);

struct stopped_error : std::runtime_error {
    stopped_error() : std::runtime_error("stopped") {}
};

const QString temporary_prefix = QStringLiteral(".kestrova-backup-");

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toStdString());
}

void remove_temporaries_of_gone_copies(const folder& copies)
{
    for (const QString& name : copies.file_names())
        if (name.startsWith(temporary_prefix) && !locked_by_someone(copies.path_of(name)))
            copies.remove_file(name);
}

// Copies source into destination a few pages at a time, looking at the stop flag in between.
void copy_pages(SQLite::Database& source, SQLite::Database& destination, const copy_options& options,
                const std::atomic<bool>& stop)
{
    sqlite3* target = destination.getHandle();
    std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup*)> backup(
        sqlite3_backup_init(target, "main", source.getHandle(), "main"), sqlite3_backup_finish);
    if (!backup)
        fail(QString::fromUtf8(sqlite3_errmsg(target)));
    auto busy_for = std::chrono::milliseconds(0);
    for (;;) {
        if (stop)
            throw stopped_error();
        const int rc = sqlite3_backup_step(backup.get(), options.pages_per_step);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Another program is writing: wait for it as long as the store would, unless stopped.
            if (busy_for >= busy_limit)
                fail(QString::fromUtf8(sqlite3_errstr(rc)));
            std::this_thread::sleep_for(busy_pause);
            busy_for += busy_pause;
            continue;
        }
        if (rc != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errstr(rc)));
        busy_for = std::chrono::milliseconds(0);
        if (options.after_step)
            options.after_step(sqlite3_backup_remaining(backup.get()), stop);
    }
    const int rc = sqlite3_backup_finish(backup.release());
    if (rc != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errstr(rc)));
}

// "ok", or what SQLite found wrong first. A check of a large copy takes a while: a stop ends it.
QString integrity_of(SQLite::Database& copy, const std::atomic<bool>& stop)
{
    sqlite3_progress_handler(
        copy.getHandle(), 1000, [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(&stop));
    try {
        return QString::fromStdString(copy.execAndGet("PRAGMA integrity_check").getString());
    } catch (const SQLite::Exception&) {
        if (stop)
            throw stopped_error();
        throw;
    }
}

QString make_copy(const copy_options& options, const std::atomic<bool>& stop)
{
    const QDateTime now = QDateTime::currentDateTime();
    const folder copies = folder::own_at(options.folder, private_folder_mode);
    new_file file(copies, temporary_prefix, private_file_mode);
    // Locked while it is written: the sweep at the next start removes what no running copy of
    // the program holds, however young, and leaves this one alone.
    if (::flock(file.descriptor(), LOCK_EX) != 0)
        fail_with_errno(QStringLiteral("cannot lock %1").arg(file.path()));
    if (options.writing_into)
        options.writing_into(file.path());
    {
        SQLite::Database source(options.database.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Database destination(file.path().toStdString(), SQLite::OPEN_READWRITE);
        // The copy's rollback journal stays in memory: no second file to clean up after a stop.
        destination.exec("PRAGMA journal_mode=MEMORY");
        copy_pages(source, destination, options, stop);
        const QString integrity = integrity_of(destination, stop);
        if (integrity != QStringLiteral("ok"))
            fail(QStringLiteral("the copy failed its integrity check (%1) and was removed").arg(integrity));
    }
    file.sync();
    const QString kept = copies.path_of(file.keep_as_free(copies, [&](int sequence) { return name_of_backup(now, sequence); }));
    remove_expired(options.folder, now);
    return kept;
}

}  // namespace

copy_outcome copy_database(const copy_options& options, const std::atomic<bool>& stop)
{
    try {
        return {copy_result::made, make_copy(options, stop), {}};
    } catch (const stopped_error&) {
        return {copy_result::stopped, {}, {}};
    } catch (const std::exception& error) {
        return {copy_result::failed, {}, QString::fromUtf8(error.what())};
    }
}

void remove_expired(const QString& folder, const QDateTime& now)
{
    const std::optional<::folder> copies = ::folder::own_at_if_there(folder);
    if (!copies)
        return;
    for (const QString& name : expired_backups(copies->file_names(), now))
        copies->remove_file(name);
    remove_temporaries_of_gone_copies(*copies);
}

void remove_abandoned_copies(const QString& folder)
{
    if (const std::optional<::folder> copies = ::folder::own_at_if_there(folder))
        remove_temporaries_of_gone_copies(*copies);
}

}  // namespace backups
