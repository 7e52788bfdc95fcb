#include "archive/picture_holds.h"

#include "store/archive_files.h"
#include "store/archive_record.h"
#include "store/file_modes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

const QString lock_suffix = QStringLiteral(".lock");
const QString paths_suffix = QStringLiteral(".paths");

const QString held_name = QStringLiteral("held");

QString holds_folder(const QString& folder)
{
    return folder + u'/' + unfinished_imports_folder + u'/' + held_name;
}

// The folder of the held lists, made private when missing, never through a link.
::folder held_folder_in(const QString& folder)
{
    return ::folder::at(folder).own(unfinished_imports_folder, private_folder_mode).own(held_name, private_folder_mode);
}

std::optional<::folder> held_folder_if_there(const QString& folder)
{
    std::optional<::folder> own = ::folder::at(folder).own_if_there(unfinished_imports_folder);
    return own ? own->own_if_there(held_name) : std::nullopt;
}

QString system_reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

picture_hold& this_process()
{
    static picture_hold hold;
    return hold;
}

// The names of the lock files in the held folder whose lock a running copy holds.
QStringList live_tokens(const QDir& held)
{
    QStringList tokens;
    for (const QString& name : held.entryList({u'*' + lock_suffix}, QDir::Files | QDir::Hidden))
        if (locked_by_someone(held.filePath(name)))
            tokens << name.chopped(lock_suffix.size());
    return tokens;
}

}  // namespace

// What one holder last published and the lock that says it still runs. The lock goes with
// the process; a normal end also takes the files away.
picture_hold::~picture_hold()
{
    release();
}

void picture_hold::publish(const QString& joined, const QString& folder)
{
    const QString held = QDir(holds_folder(folder)).absolutePath();
    if (fd_ < 0 && joined.isEmpty())
        return;
    // No copy can delete from a folder that cannot be written, so nothing needs holding.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return;
    if (fd_ >= 0 && held == held_folder_ && joined == published_ && still_ours())
        return;
    if (held != held_folder_ || !still_ours())
        take(folder, held);
    // Written whole beside the list and renamed over it, so a reader sees the old list or the
    // new one, never a part. Not synced: the list matters only while this process runs, and a
    // sync on the window's thread at every change of the entry would stall it.
    write_whole_file(held_folder_in(folder), token_ + paths_suffix, joined.toUtf8(), private_file_mode, true,
                     durability::unsynced);
    published_ = joined;
}

QString picture_hold::token_in(const QString& folder) const
{
    return fd_ >= 0 && QDir(holds_folder(folder)).absolutePath() == held_folder_ ? token_ : QString();
}

QString picture_hold::lock_path() const
{
    return held_folder_ + u'/' + token_ + lock_suffix;
}

QString picture_hold::paths_path() const
{
    return held_folder_ + u'/' + token_ + paths_suffix;
}

// Whether the lock file is still there: a copy starting at the same moment may have swept it
// between its creation and its lock.
bool picture_hold::still_ours() const
{
    struct stat ours {}, there {};
    return fd_ >= 0 && ::fstat(fd_, &ours) == 0 && ::stat(QFile::encodeName(lock_path()).constData(), &there) == 0 &&
           ours.st_dev == there.st_dev && ours.st_ino == there.st_ino;
}

void picture_hold::take(const QString& folder, const QString& held_folder)
{
    release();
    const ::folder held = held_folder_in(folder);
    held_folder_ = held_folder;
    for (int attempt = 0; attempt < 3; ++attempt) {
        token_ = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
        fd_ = ::openat(held.descriptor(), QFile::encodeName(token_ + lock_suffix).constData(),
                       O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, private_file_mode);
        if (fd_ < 0)
            throw std::runtime_error(QStringLiteral("cannot create %1: %2").arg(lock_path(), system_reason()).toStdString());
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && still_ours())
            return;
        ::close(fd_);
        fd_ = -1;
    }
    throw std::runtime_error(QStringLiteral("cannot lock a file in %1").arg(held_folder).toStdString());
}

void picture_hold::release()
{
    if (fd_ < 0)
        return;
    QFile::remove(paths_path());
    if (still_ours())
        QFile::remove(lock_path());
    ::close(fd_);
    fd_ = -1;
    published_.clear();
}

bool locked_by_someone(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared lock is refused only while someone holds the exclusive one; two copies
    // looking at the same time do not disturb each other.
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

void publish_held_pictures(const QString& joined, const QString& folder)
{
    this_process().publish(joined, folder);
}

QString pictures_held_by_running_copies(const QString& folder)
{
    const QDir held(holds_folder(folder));
    // This process's own editors are asked directly: its file may be older than they are,
    // when the folder could not be written.
    const QString own = this_process().token_in(folder);
    QStringList texts;
    for (const QString& token : live_tokens(held)) {
        if (token == own)
            continue;
        QFile file(held.filePath(token + paths_suffix));
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts.join(picture_separator);
}

void remove_stale_holds(const QString& folder)
{
    const std::optional<::folder> held = held_folder_if_there(folder);
    if (!held)
        return;
    const QStringList live = live_tokens(QDir(held->path()));
    for (const QString& name : held->file_names())
        if (!live.contains(name.section(u'.', 0, 0)))
            held->remove_file(name);
}
