#include "archive/damaged_database.h"

#include "archive/backup_names.h"
#include "archive/temporary_file.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace backups {

namespace {

// As long as the store waits for another program's write.
constexpr int busy_timeout_ms = 5000;

// How often a copy of the set is taken again when another program wrote while it was taken.
constexpr int set_copy_tries = 5;

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toStdString());
}

// The database opened read-only, through a URI so that nothing SQLite does may write it.
SQLite::Database read_only(const QString& path)
{
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?mode=ro";
    return SQLite::Database(uri.constData(), SQLite::OPEN_READONLY | SQLite::OPEN_URI, busy_timeout_ms);
}

// What SQLite finds wrong first, or nothing; the records the table holds go to records.
std::optional<QString> fault_in(SQLite::Database& db, check_depth depth, qint64* records)
{
    if (depth == check_depth::at_open) {
        // Reading the list of tables reads the header and the first page, as opening does.
        db.execAndGet("SELECT count(*) FROM sqlite_master");
        return std::nullopt;
    }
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

// SQLite would have to write to read the file: a journal to roll back, a log to recover.
bool needs_writing(const SQLite::Exception& error)
{
    const int code = error.getExtendedErrorCode();
    return code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY || code == SQLITE_READONLY_CANTINIT ||
           code == SQLITE_READONLY_CANTLOCK || (error.getErrorCode() & 0xff) == SQLITE_CANTOPEN;
}

// A byte copy of a file into an open descriptor.
void copy_into(const QString& from, QFile& target)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(from, source.errorString()));
    QByteArray block;
    while (!(block = source.read(1 << 20)).isEmpty())
        if (target.write(block) != block.size())
            fail(QStringLiteral("cannot write %1: %2").arg(target.fileName(), target.errorString()));
    if (source.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read %1: %2").arg(from, source.errorString()));
}

// A byte copy of a file that nobody writes, flushed to the disk.
void copy_bytes(const QString& from, temporary_file& to)
{
    QFile target;
    if (!target.open(to.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        fail(QStringLiteral("cannot write %1: %2").arg(to.path(), target.errorString()));
    copy_into(from, target);
    target.close();
    to.sync();
}

// What tells that a file changed: its identity, size and time of change; nothing when absent.
std::optional<std::array<qint64, 5>> stamp_of(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::array<qint64, 5>{qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_ctim.tv_sec),
                                 qint64(st.st_ctim.tv_nsec)};
}

std::vector<std::optional<std::array<qint64, 5>>> stamps_of_set(const QString& database)
{
    std::vector<std::optional<std::array<qint64, 5>>> stamps{stamp_of(database)};
    for (const QString& suffix : companion_suffixes)
        stamps.push_back(stamp_of(database + suffix));
    return stamps;
}

// The database, its log and its journal copied into a private folder of their own and checked
// there, where SQLite may roll back and recover as it would on opening the original. Copied
// again while another program wrote into the set as it was copied.
std::optional<QString> fault_of_set(const QString& database, check_depth depth, qint64* records)
{
    for (int attempt = 1;; ++attempt) {
        QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("kestrova-check-XXXXXX")));
        if (!folder.isValid())
            fail(QStringLiteral("cannot make a folder to check the database in: %1").arg(folder.errorString()));
        const QString name = QFileInfo(database).fileName();
        const auto before = stamps_of_set(database);
        // The index of the log (-shm) is rebuilt from the log; a stale one is not copied.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
            if (!QFileInfo::exists(database + suffix))
                continue;
            QFile target(folder.filePath(name + suffix));
            if (!target.open(QIODevice::WriteOnly))
                fail(QStringLiteral("cannot write %1: %2").arg(target.fileName(), target.errorString()));
            copy_into(database + suffix, target);
        }
        if (stamps_of_set(database) != before && attempt < set_copy_tries)
            continue;
        SQLite::Database db(folder.filePath(name).toStdString(), SQLite::OPEN_READWRITE, busy_timeout_ms);
        return fault_in(db, depth, records);
    }
}

// What the first bytes say of the file: empty, all zeros, or a log beside it to be read.
enum class file_shape { empty, zeros, wal, plain };

file_shape shape_of(const QString& database)
{
    QFile file(database);
    if (!file.open(QIODevice::ReadOnly))
        return file_shape::plain;
    const QByteArray header = file.read(100);
    if (header.isEmpty())
        return file_shape::empty;
    // Bytes 18 and 19 are the versions SQLite writes and reads the file with; 2 is a log.
    if (header.size() >= 20 && (header[18] == 2 || header[19] == 2))
        return file_shape::wal;
    if (header.count('\0') != header.size())
        return file_shape::plain;
    QByteArray block;
    while (!(block = file.read(1 << 20)).isEmpty())
        if (block.count('\0') != block.size())
            return file_shape::plain;
    return file_shape::zeros;
}

bool has_companions(const QString& database)
{
    return QFileInfo::exists(database + QStringLiteral("-wal")) || QFileInfo::exists(database + QStringLiteral("-journal"));
}

// The first of stem, stem-2, ... under which neither the database nor any of its companions
// would replace a file.
QString free_stem(const QString& stem)
{
    for (int sequence = 1;; ++sequence) {
        const QString name = sequence == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(sequence);
        bool free = !stamp_of(name);
        for (const QString& suffix : companion_suffixes)
            free = free && !stamp_of(name + suffix);
        if (free)
            return name;
    }
}

// Moves the database and the files beside it to one free name; SQLite finds a log and a journal
// by their database's name, so they keep belonging together. The companions go first: a log
// left behind would be read into whatever next takes the database's name. On a failure what
// moved comes back, and the set stays where it was.
QString move_set_aside(const QString& database, const QString& stem)
{
    const QString kept = free_stem(stem);
    std::vector<std::pair<QString, QString>> moved;
    const auto move = [&](const QString& from, const QString& to) {
        if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                        RENAME_NOREPLACE) == 0) {
            moved.emplace_back(from, to);
            return;
        }
        const QString reason = QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
        for (auto back = moved.rbegin(); back != moved.rend(); ++back)
            ::renameat2(AT_FDCWD, QFile::encodeName(back->second).constData(), AT_FDCWD,
                        QFile::encodeName(back->first).constData(), RENAME_NOREPLACE);
        fail(reason);
    };
    for (const QString& suffix : companion_suffixes)
        if (stamp_of(database + suffix))
            move(database + suffix, kept + suffix);
    move(database, kept);
    return kept;
}

}  // namespace

std::optional<QString> damage_of(const QString& database, check_depth depth, const QString& copies)
{
    if (!QFileInfo::exists(database))
        return std::nullopt;
    const file_shape shape = shape_of(database);
    if (shape == file_shape::zeros)
        return QStringLiteral("the file holds only zeros");
    const bool with_set = has_companions(database) || shape == file_shape::wal;
    // An empty file is what SQLite makes of a new database; with copies at hand it is a lost one.
    if (shape == file_shape::empty && !with_set)
        return newest_sound_copy(copies) ? std::optional<QString>(QStringLiteral("the file is empty")) : std::nullopt;
    try {
        if (with_set)
            return fault_of_set(database, depth, nullptr);
        try {
            SQLite::Database db = read_only(database);
            return fault_in(db, depth, nullptr);
        } catch (const SQLite::Exception& error) {
            // A log or a journal came in meanwhile: read together with it, on a copy.
            if (!needs_writing(error) || !has_companions(database))
                throw;
            return fault_of_set(database, depth, nullptr);
        }
    } catch (const SQLite::Exception& error) {
        if (is_damage(error))
            return QString::fromUtf8(error.what()).simplified();
        return std::nullopt;
    } catch (const std::exception&) {
        // Not readable for want of room or rights: the store's own open will say so.
        return std::nullopt;
    }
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
            SQLite::Database db = read_only(path);
            if (!fault_in(db, check_depth::whole, &records) && records >= 0)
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
    temporary_file restored(folder, QStringLiteral(".kestrova-restore-"));
    copy_bytes(copy.path, restored);
    if (::fchmod(restored.descriptor(), st.st_mode & 07777) != 0)
        fail(QStringLiteral("cannot set the mode of %1: %2").arg(restored.path(), QString::fromLocal8Bit(std::strerror(errno))));

    const QString stem = database + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString kept = move_set_aside(database, stem);
    restored.keep_in_place_of(database);
    sync_folder(folder);
    return kept;
}

}  // namespace backups
