/*
 * Fills a randomly named hidden folder through directory descriptors, then makes it visible with a
 * single rename. The constructor opens the parent, makes the folder and takes a lock on fd_ that
 * lasts until the destructor closes it. Writes walk their relative path in folder_at, and finish
 * sets finished_, which stops the destructor from deleting the result. The sweep recognises
 * abandoned folders by that same lock, since the kernel drops it when the process ends. Failures
 * travel in errno until fail turns them into an exception.
 */
#include "archive/export_folder.h"

#include "archive/file_modes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Takes the cause from errno, so a caller that has to close something after the failed call saves
// errno first and puts it back; otherwise the close could replace the reason shown.
[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, reason()).toStdString());
}

// O_NOFOLLOW and O_DIRECTORY make the open fail on a link or a plain file. O_CLOEXEC also matters
// for the lock: a program started meanwhile would otherwise inherit the descriptor and could hold
// the lock after this process ends.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes everything under the folder open at fd, never following a link: a link is removed
// as the link it is.
void empty_folder(int fd)
{
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and fd
    // stays usable for the removals below.
    const int listing_fd = ::dup(fd);
    if (listing_fd < 0)
        return;
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        ::close(listing_fd);
        return;
    }
    // The names are gathered before anything is removed, so the folder does not change under a
    // running readdir.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(listing);
    for (const QByteArray& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // A folder can be removed only when empty, so its contents go first. If something inside
        // cannot be removed, the folder stays too and the loop moves on.
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(fd, name.constData(), folder_flags);
            if (child >= 0) {
                empty_folder(child);
                ::close(child);
            }
            ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.constData(), 0);
        }
    }
}

// The descriptor must belong to the folder that name stands for in parent_fd: the contents are
// removed through the first, the folder itself through the second.
void remove_folder_at(int parent_fd, const QByteArray& name, int fd)
{
    empty_folder(fd);
    ::unlinkat(parent_fd, name.constData(), AT_REMOVEDIR);
}

}  // namespace

export_folder::export_folder(const QString& parent) : parent_(parent)
{
    // Without O_NOFOLLOW here, the chosen parent may itself be a link to a folder; links are
    // refused only below it.
    parent_fd_ = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd_ < 0)
        fail(QStringLiteral("Cannot open the folder %1").arg(parent));
    // Goes round again only when the random name is already taken: attempts 0 to 99 may retry, and
    // a collision on attempt 100 is reported as a failure.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        name_ = QByteArray(unfinished_export_prefix) + QByteArray::number(::getpid()) + '-'
                + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::mkdirat(parent_fd_, name_.constData(), 0700) != 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            // The destructor does not run for an object whose constructor throws, so each failing
            // branch here closes what was opened so far.
            const int error = errno;
            ::close(parent_fd_);
            errno = error;
            fail(QStringLiteral("Cannot write in the folder %1").arg(parent));
        }
        fd_ = ::openat(parent_fd_, name_.constData(), folder_flags);
        // Held while this export runs: a sweep takes only the folders whose lock is free.
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (fd_ >= 0)
                ::close(fd_);
            ::unlinkat(parent_fd_, name_.constData(), AT_REMOVEDIR);
            ::close(parent_fd_);
            errno = error;
            fail(QStringLiteral("Cannot write in the folder %1").arg(parent));
        }
    }
}

export_folder::~export_folder()
{
    // Removal comes before the closes because it needs both descriptors, and because the lock then
    // still keeps a sweep out of the folder.
    if (!finished_)
        remove_unfinished();
    ::close(fd_);
    ::close(parent_fd_);
}

void export_folder::remove_unfinished()
{
    remove_folder_at(parent_fd_, name_, fd_);
}

// Names the folder only until finish succeeds; the rename leaves nothing at this path.
QString export_folder::hidden_path() const
{
    return parent_ + u'/' + QFile::decodeName(name_);
}

// Returns a descriptor the caller must close. For "a/b" it opens a from the export's folder, then
// b from a, closing each one as the next is opened; an empty path gives a duplicate of fd_.
// Without make, a folder that is missing is an error.
int export_folder::folder_at(const QString& relative, bool make)
{
    int fd = ::dup(fd_);
    if (fd < 0)
        fail(QStringLiteral("Cannot write %1").arg(relative));
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QByteArray name = QFile::encodeName(part);
        // EEXIST is accepted because several files share a folder. If the name belongs to a plain
        // file or a link, the open below refuses it.
        if (make && ::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            errno = error;
            fail(QStringLiteral("Cannot make the folder %1").arg(relative));
        }
        const int next = ::openat(fd, name.constData(), folder_flags);
        const int error = errno;
        ::close(fd);
        if (next < 0) {
            errno = error;
            fail(QStringLiteral("Cannot open the folder %1").arg(relative));
        }
        fd = next;
    }
    return fd;
}

void export_folder::make_folder(const QString& relative)
{
    ::close(folder_at(relative, true));
}

void export_folder::write_file(const QString& relative, const QByteArray& bytes)
{
    // "thumbnails/01.jpg" splits into the folder "thumbnails" and the name "01.jpg"; a path with
    // no slash goes straight into the export's folder.
    const qsizetype slash = relative.lastIndexOf(u'/');
    const int folder = folder_at(slash < 0 ? QString() : relative.left(slash), true);
    const QByteArray name = QFile::encodeName(slash < 0 ? relative : relative.mid(slash + 1));
    // O_EXCL makes a second write to the same path fail instead of replacing the first file.
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            new_file_mode());
    const int open_error = errno;
    ::close(folder);
    if (fd < 0) {
        errno = open_error;
        fail(QStringLiteral("Cannot write %1").arg(relative));
    }
    // A new file takes 0666 less the umask, as from any program, whatever mode the hidden folder
    // was made with.
    ::fchmod(fd, new_file_mode());
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take only part of the bytes, so data and left advance by what was really
        // written; a signal before the first byte just repeats the call.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk instead of
            // with a stale reason.
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            errno = error;
            fail(QStringLiteral("Cannot write %1").arg(relative));
        }
        data += written;
        left -= written;
    }
    if (::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        fail(QStringLiteral("Cannot write %1").arg(relative));
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0)
        fail(QStringLiteral("Cannot write %1").arg(relative));
}

// Mode 0644 becomes 0755 here, as each read bit adds its execute bit. The parent is synced after
// the rename so that the new name also lasts. The loop has no limit: name_for must reach a free
// name sooner or later.
QString export_folder::finish(const std::function<QString(int sequence)>& name_for)
{
    // The folder's own entries first, so that the renamed folder is whole after a power cut.
    if (::fsync(fd_) != 0)
        fail(QStringLiteral("Cannot write in the folder %1").arg(parent_));
    // The folder itself was made private while it was written; it gets a new folder's mode.
    ::fchmod(fd_, new_file_mode() | ((new_file_mode() & 0444) >> 2));
    for (int sequence = 1;; ++sequence) {
        const QString name = name_for(sequence);
        const QByteArray target = QFile::encodeName(name);
        // The check for a free name and the rename are one step, so two exports finishing together
        // cannot take the same name.
        if (::renameat2(parent_fd_, name_.constData(), parent_fd_, target.constData(), RENAME_NOREPLACE) == 0) {
            finished_ = true;
            ::fsync(parent_fd_);
            return parent_ + u'/' + name;
        }
        if (errno == EEXIST || errno == ENOTEMPTY)
            continue;
        // EINVAL and ENOSYS lead to the plain rename below; another error, such as a full disk,
        // would not go away with the next name.
        if (errno != EINVAL && errno != ENOSYS)
            fail(QStringLiteral("Cannot name the folder %1 in %2").arg(name, parent_));
        // A file system without the no-replace rename: a folder is renamed over only an
        // empty folder, so a name that is there is looked at first.
        struct stat st {};
        if (::fstatat(parent_fd_, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (::renameat(parent_fd_, name_.constData(), parent_fd_, target.constData()) == 0) {
            finished_ = true;
            ::fsync(parent_fd_);
            return parent_ + u'/' + name;
        }
        fail(QStringLiteral("Cannot name the folder %1 in %2").arg(name, parent_));
    }
}

// Reports nothing: a parent that cannot be opened or listed, or a folder that cannot be opened, is
// passed over.
void sweep_unfinished_exports(const QString& parent)
{
    const int parent_fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0)
        return;
    const int listing_fd = ::dup(parent_fd);
    DIR* listing = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
    if (!listing) {
        if (listing_fd >= 0)
            ::close(listing_fd);
        ::close(parent_fd);
        return;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(unfinished_export_prefix))
            names << name;
    }
    ::closedir(listing);
    for (const QByteArray& name : names) {
        // A link or a plain file that happens to carry the prefix fails to open with these flags
        // and is left alone.
        const int fd = ::openat(parent_fd, name.constData(), folder_flags);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only the user's own folders, and only those no running export holds.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            remove_folder_at(parent_fd, name, fd);
        ::close(fd);
    }
    ::close(parent_fd);
}
