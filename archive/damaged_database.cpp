#include "archive/damaged_database.h"

#include "archive/backup_names.h"
#include "store/archive_files.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace backups {

namespace {

// As long as the store waits for another program's write.
constexpr int busy_timeout_ms = 5000;

// What SQLite finds wrong first, or nothing; the records the table holds go to records.
std::optional<QString> fault_of(const QString& path, qint64* records, int open_flags = SQLite::OPEN_READONLY)
{
    SQLite::Database db(path.toStdString(), open_flags, busy_timeout_ms);
    const std::string check = db.execAndGet("PRAGMA quick_check").getString();
    if (check != "ok")
        return QString::fromStdString(check).simplified();
    const qint64 count = db.tableExists("archive") ? db.execAndGet("SELECT count(*) FROM archive").getInt64() : -1;
    if (records)
        *records = count;
    return std::nullopt;
}

bool is_damage(const SQLite::Exception& error)
{
    const int code = error.getErrorCode() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toStdString());
}

// A byte copy of a file that nobody writes, flushed to the disk.
void copy_bytes(const QString& from, new_file& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(from, source.errorString()));
    QByteArray block;
    while (!(block = source.read(1 << 20)).isEmpty())
        to.write(block);
    if (source.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read %1: %2").arg(from, source.errorString()));
    to.sync();
}

}  // namespace

std::optional<QString> damage_of(const QString& database)
{
    if (!QFileInfo::exists(database))
        return std::nullopt;
    for (const int open_flags : {SQLite::OPEN_READONLY, SQLite::OPEN_READWRITE}) {
        try {
            return fault_of(database, nullptr, open_flags);
        } catch (const SQLite::Exception& error) {
            if (is_damage(error))
                return QString::fromUtf8(error.what()).simplified();
            // The journal of a write cut off lies beside the file, which only a connection that
            // may write can roll back: the store's first open would, so the check does it too.
            if (error.getExtendedErrorCode() != SQLITE_READONLY_ROLLBACK)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<sound_copy> newest_sound_copy(const QString& folder)
{
    const QDir dir(folder);
    std::vector<std::pair<backup_name, QString>> copies;
    for (const QString& file_name : dir.entryList(QDir::Files))
        if (const auto name = parse_backup_name(file_name))
            copies.emplace_back(*name, dir.filePath(file_name));
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first.newer_than(b.first); });
    for (const auto& [name, path] : copies) {
        try {
            qint64 records = -1;
            if (!fault_of(path, &records) && records >= 0)
                return sound_copy{path, name.taken, records};
        } catch (const SQLite::Exception&) {
            // Not readable as a database: an older copy may be.
        }
    }
    return std::nullopt;
}

QString restore_copy(const sound_copy& copy, const QString& database, const QDateTime& now)
{
    const QByteArray database_name = QFile::encodeName(database);
    struct stat st {};
    if (::stat(database_name.constData(), &st) != 0)
        fail(QStringLiteral("cannot read %1: %2").arg(database, QString::fromLocal8Bit(std::strerror(errno))));
    const QString folder = QFileInfo(database).path();
    // The copy is whole on the disk before the damaged file leaves its place.
    const ::folder there = ::folder::at(folder);
    new_file restored(there, QStringLiteral(".kestrova-restore-"), st.st_mode & 07777);
    copy_bytes(copy.path, restored);

    const QString stem = database + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString kept = rename_to_free_name(
        database, [&](int sequence) { return sequence == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(sequence); });
    // SQLite finds a journal by its database's name: the two keep belonging together.
    const QString journal = database + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        rename_to_free_name(journal, [&](int sequence) {
            return sequence == 1 ? kept + QStringLiteral("-journal") : QStringLiteral("%1-journal-%2").arg(kept).arg(sequence);
        });
    restored.keep_in_place_of(there, QFileInfo(database).fileName());
    return kept;
}

}  // namespace backups
