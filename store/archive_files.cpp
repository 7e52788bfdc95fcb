/*
 * Does file work relative to open folder descriptors and turns failed system calls into exceptions
 * carrying the system's reason. A folder is opened by path or reached name by name with links
 * refused. A new_file then writes in it under a random hidden name and is renamed to its final
 * one, or unlinked by its destructor if it was not kept. The parts share errno: helpers that
 * return false leave the cause there and fail_with_errno reads it, so a close in between must save
 * and restore it. EEXIST means a taken name and sends the numbering loops on to the next.
 */
#include "store/archive_files.h"

#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

QByteArray encoded(const QString& name)
{
    return QFile::encodeName(name);
}

QString reason()
{
    // errno must still be that of the failed call, so nothing that could change it may run before
    // this.
    return QString::fromLocal8Bit(std::strerror(errno));
}

entry_kind kind_at(int folder_fd, const QByteArray& name)
{
    struct stat st {};
    // A link is reported as itself, even when its target is missing. Any failure to look, not just
    // a missing name, counts as nothing.
    if (::fstatat(folder_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return entry_kind::nothing;
    if (S_ISLNK(st.st_mode))
        return entry_kind::link;
    if (S_ISDIR(st.st_mode))
        return entry_kind::folder;
    if (S_ISREG(st.st_mode))
        return entry_kind::file;
    return entry_kind::other;
}

QString link_target(int folder_fd, const QByteArray& name)
{
    char target[PATH_MAX];
    // readlinkat adds no terminating zero, so the returned length alone says where the target
    // ends.
    const ssize_t length = ::readlinkat(folder_fd, name.constData(), target, sizeof target - 1);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(target, length));
}

QString described(int folder_fd, const QByteArray& name)
{
    switch (kind_at(folder_fd, name)) {
    case entry_kind::nothing: return QStringLiteral("nothing");
    case entry_kind::file: return QStringLiteral("a file");
    case entry_kind::folder: return QStringLiteral("a folder");
    case entry_kind::link: return QStringLiteral("a link to %1").arg(link_target(folder_fd, name));
    case entry_kind::other: return QStringLiteral("neither a file nor a folder");
    }
    return {};
}

}  // namespace

// Both texts go into one arg call, so a "%2" inside the path is not taken for a placeholder.
link_in_the_way::link_in_the_way(const QString& path, const QString& found)
    : std::runtime_error(QStringLiteral("%1 is %2, where Kestrova keeps a folder or file of its own; nothing is written "
                                        "or deleted through it until it is set right")
                             .arg(path, found)
                             .toStdString()),
      path(path),
      found(found)
{
}

entry_kind kind_of_entry(const QString& path)
{
    // AT_FDCWD resolves a relative path from the working directory. Only the last name is kept
    // from being followed; links earlier in the path are.
    return kind_at(AT_FDCWD, encoded(path));
}

QString described_entry(const QString& path)
{
    return described(AT_FDCWD, encoded(path));
}

file_error::file_error(const QString& what, const QString& reason)
    : std::runtime_error(QStringLiteral("%1: %2").arg(what, reason).toStdString()), reason(reason)
{
}

void fail_with_errno(const QString& what)
{
    throw file_error(what, reason());
}

// The hard-link fallback serves files only, since a folder cannot be hard linked; for a moment the
// file has both names.
bool rename_no_replace(int from_folder, const QByteArray& from, int to_folder, const QByteArray& to)
{
    if (::renameat2(from_folder, from.constData(), to_folder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two are taken to mean that the flag or the call is unsupported. Others, such as
    // EEXIST or EXDEV (another file system), go back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::linkat(from_folder, from.constData(), to_folder, to.constData(), 0) != 0)
        return false;
    ::unlinkat(from_folder, from.constData(), 0);
    return true;
}

bool rename_no_replace(const QString& from, const QString& to)
{
    return rename_no_replace(AT_FDCWD, encoded(from), AT_FDCWD, encoded(to));
}

void create_private_file(const char* path)
{
    // O_EXCL makes creation fail with EEXIST when anything has the name, even a dangling link, so
    // an existing file is never opened or changed here.
    const int fd = ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        // The umask may take bits away at creation; the mode is to be exactly this.
        const int set = ::fchmod(fd, 0600);
        // close may overwrite errno, which the message below needs.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        if (set != 0)
            fail_with_errno(QStringLiteral("cannot make %1 private").arg(QString::fromLocal8Bit(path)));
        return;
    }
    if (errno != EEXIST)
        fail_with_errno(QStringLiteral("cannot create %1").arg(QString::fromLocal8Bit(path)));
    const QString there = QString::fromLocal8Bit(path);
    // The check does not follow links, so a link to a regular file throws as well.
    if (kind_of_entry(there) != entry_kind::file)
        throw link_in_the_way(there, described_entry(there));
}

// With the first two names taken, the file gets name_for(3). name_for must give a new name for
// each number, or the loop would repeat a taken one without end.
QString rename_to_free_name(const QString& from, const std::function<QString(int sequence)>& name_for)
{
    for (int sequence = 1;; ++sequence) {
        const QString name = name_for(sequence);
        if (rename_no_replace(from, name))
            return name;
        // Only a taken name is worth another try; a full disk or a missing source would fail the
        // same way for each number.
        if (errno != EEXIST)
            fail_with_errno(QStringLiteral("cannot rename %1 to %2").arg(from, name));
    }
}

void sync_folder(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail_with_errno(QStringLiteral("cannot open the folder %1").arg(path));
    const bool synced = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (!synced)
        fail_with_errno(QStringLiteral("cannot sync the folder %1").arg(path));
}

// --- folder ------------------------------------------------------------------------------

folder folder::at(const QString& path)
{
    // O_NOFOLLOW is left out on purpose of the flags: a link to a folder is followed here, unlike
    // in own_if_there.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail_with_errno(QStringLiteral("cannot open the folder %1").arg(path));
    return folder(fd, path);
}

folder folder::made_at(const QString& path, mode_t mode)
{
    // Grows the path one name at a time: "/a/b" makes "/a" and then "/a/b", while "a/b" makes "a"
    // and then "a/b".
    QString made = path.startsWith(u'/') ? QStringLiteral("/") : QString();
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        made += (made.isEmpty() || made.endsWith(u'/') ? QString() : QStringLiteral("/")) + parts[i];
        const bool last = i + 1 == parts.size();
        // Parents get the usual 0777 less the umask. The last folder gets mode, but only when it
        // is made here; an existing one keeps its own.
        if (::mkdir(encoded(made).constData(), last ? mode : 0777) == 0) {
            if (last)
                ::chmod(encoded(made).constData(), mode);  // the umask may have taken the owner's bits too
        } else if (errno != EEXIST) {
            fail_with_errno(QStringLiteral("cannot create the folder %1").arg(made));
        }
    }
    // EEXIST was passed over above even if a file has the name; opening it as a folder then fails
    // and throws.
    return at(path);
}

namespace {

// The folder to start from and the names to walk from it without following a link.
std::pair<folder, QStringList> start_of(const QString& path)
{
    // "./data/x" gives the working folder and the names data and x, each to be checked for links.
    // "/a/b/c" gives the folder /a/b, opened with links followed, and only the name c.
    QStringList names = path.split(u'/', Qt::SkipEmptyParts);
    names.removeAll(QStringLiteral("."));
    if (!path.startsWith(u'/'))
        return {folder::at(QStringLiteral(".")), names};
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return {folder::at(u'/' + names.join(u'/')), last.isEmpty() ? QStringList() : QStringList{last}};
}

}  // namespace

folder folder::own_at(const QString& path, mode_t mode)
{
    auto [at, names] = start_of(path);
    for (const QString& name : names)
        at = at.own(name, mode);
    // The walk from "." has built a path such as "./data"; messages should show the path the
    // caller gave.
    at.path_ = path;
    // A structured binding is not moved implicitly on return, and a folder cannot be copied.
    return std::move(at);
}

std::optional<folder> folder::own_at_if_there(const QString& path)
{
    // Each step opens the child from its parent's descriptor; the assignment then closes the
    // parent's.
    auto [at, names] = start_of(path);
    for (const QString& name : names) {
        std::optional<folder> next = at.own_if_there(name);
        if (!next)
            return std::nullopt;
        at = std::move(*next);
    }
    at.path_ = path;
    return std::move(at);
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
folder::folder(folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

folder& folder::operator=(folder&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

folder::~folder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<folder> folder::own_if_there(const QString& name) const
{
    const QByteArray n = encoded(name);
    const int fd = ::openat(fd_, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return folder(fd, path_of(name));
    if (errno == ENOENT)
        return std::nullopt;
    // With O_DIRECTORY a refused link can be reported as ENOTDIR, just as a plain file is, so the
    // entry's kind tells the two apart.
    if (errno == ELOOP || (errno == ENOTDIR && kind_at(fd_, n) == entry_kind::link))
        throw link_in_the_way(path_of(name), described(fd_, n));
    fail_with_errno(QStringLiteral("cannot open the folder %1").arg(path_of(name)));
}

folder folder::own(const QString& name, mode_t mode) const
{
    // A folder found here is returned as it is; mode is not applied to it.
    if (std::optional<folder> there = own_if_there(name))
        return std::move(*there);
    const QByteArray n = encoded(name);
    // Another process may have made the folder since the look above, so EEXIST is no failure.
    // Opening it again below still refuses a link.
    if (::mkdirat(fd_, n.constData(), mode) != 0 && errno != EEXIST)
        fail_with_errno(QStringLiteral("cannot create the folder %1").arg(path_of(name)));
    std::optional<folder> made = own_if_there(name);
    if (!made)
        fail_with_errno(QStringLiteral("cannot create the folder %1").arg(path_of(name)));
    // The umask may have taken the owner's bits too.
    ::fchmod(made->fd_, mode);
    return std::move(*made);
}

entry_kind folder::kind_of(const QString& name) const
{
    return kind_at(fd_, encoded(name));
}

QStringList folder::file_names() const
{
    QStringList names;
    // A fresh descriptor has a read position of its own, and closedir can close it while fd_ stays
    // open. When the listing cannot be opened, the result is an empty list, as for an empty
    // folder.
    const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Some file systems do not report the type in the listing; those entries are looked up one
        // by one.
        if (entry->d_type == DT_REG || (entry->d_type == DT_UNKNOWN && kind_at(fd_, name) == entry_kind::file))
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    // readdir gives names in no fixed order.
    names.sort();
    return names;
}

bool folder::remove_file(const QString& name) const
{
    const QByteArray n = encoded(name);
    if (kind_at(fd_, n) != entry_kind::file) {
        // A link or a folder of that name is reported as missing too, so callers see one errno for
        // "no such file".
        errno = ENOENT;
        return false;
    }
    // unlinkat never follows a link; the check above keeps it off folders and anything else.
    return ::unlinkat(fd_, n.constData(), 0) == 0;
}

bool folder::move_no_replace(const QString& name, const folder& to, const QString& to_name) const
{
    return rename_no_replace(fd_, encoded(name), to.fd_, encoded(to_name));
}

void folder::sync() const
{
    if (::fsync(fd_) != 0)
        fail_with_errno(QStringLiteral("cannot sync the folder %1").arg(path_));
}

// --- new_file ----------------------------------------------------------------------------

new_file::new_file(const folder& in, const QString& prefix, mode_t mode) : folder_path_(in.path())
{
    folder_fd_ = ::fcntl(in.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (folder_fd_ < 0)
        fail_with_errno(QStringLiteral("cannot create a file in %1").arg(in.path()));
    // Only a name already taken leads to another draw, at most 100 in all; any other error ends
    // the loop and is thrown below.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        name_ = prefix + QString::number(QRandomGenerator::system()->generate64(), 36);
        fd_ = ::openat(folder_fd_, encoded(name_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        // The destructor does not run when a constructor throws, so what was opened has to be
        // closed here by hand.
        const int saved = errno;
        ::close(folder_fd_);
        errno = saved;
        fail_with_errno(QStringLiteral("cannot create a file in %1").arg(in.path()));
    }
    // The umask may have taken bits away at creation; the mode is to be exactly this.
    if (::fchmod(fd_, mode) != 0) {
        // The file exists by now, so it is unlinked as well, before the folder's descriptor that
        // this needs is closed.
        const int saved = errno;
        ::close(fd_);
        ::unlinkat(folder_fd_, encoded(name_).constData(), 0);
        ::close(folder_fd_);
        errno = saved;
        fail_with_errno(QStringLiteral("cannot set the mode of %1").arg(path()));
    }
}

new_file::~new_file()
{
    if (fd_ >= 0)
        ::close(fd_);
    // This runs also when an exception passes through, so a half-written file does not stay
    // behind.
    if (!kept_)
        ::unlinkat(folder_fd_, encoded(name_).constData(), 0);
    ::close(folder_fd_);
}

void new_file::write(QByteArrayView bytes)
{
    const char* at = bytes.data();
    // write may take fewer bytes than asked: of 10 bytes it may take 4, and the next round offers
    // the other 6.
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, at, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the message; throwing
            // also keeps the loop from spinning.
            if (written == 0)
                errno = ENOSPC;
            fail_with_errno(QStringLiteral("cannot write %1").arg(path()));
        }
        at += written;
        left -= written;
    }
}

void new_file::sync()
{
    if (::fsync(fd_) != 0)
        fail_with_errno(QStringLiteral("cannot write %1").arg(path()));
}

void new_file::before_keeping(durability how)
{
    // The contents must reach the disk before the rename, or a power cut could leave the final
    // name on an incomplete file.
    if (how == durability::synced)
        sync();
}

bool new_file::keep_as(const folder& to, const QString& name, durability how)
{
    before_keeping(how);
    if (!rename_no_replace(folder_fd_, encoded(name_), to.descriptor(), encoded(name))) {
        // The file keeps its hidden name and kept_ stays false, so the caller may try another name
        // or let the destructor remove it.
        if (errno == EEXIST)
            return false;
        fail_with_errno(QStringLiteral("cannot rename %1 to %2").arg(path(), to.path_of(name)));
    }
    // Set before the folder is synced: if that throws, the file already has its final name and
    // there is no hidden one left to unlink.
    kept_ = true;
    if (how == durability::synced)
        to.sync();
    return true;
}

QString new_file::keep_as_free(const folder& to, const std::function<QString(int sequence)>& name_for, durability how)
{
    // Ends with the first free name or with the exception keep_as throws for any failure but a
    // taken name.
    for (int sequence = 1;; ++sequence) {
        const QString name = name_for(sequence);
        if (keep_as(to, name, how))
            return name;
    }
}

void new_file::keep_in_place_of(const folder& to, const QString& name, durability how)
{
    before_keeping(how);
    // renameat replaces in one step, so a reader opening the name finds either the old file or the
    // whole new one.
    if (::renameat(folder_fd_, encoded(name_).constData(), to.descriptor(), encoded(name).constData()) != 0)
        fail_with_errno(QStringLiteral("cannot rename %1 to %2").arg(path(), to.path_of(name)));
    kept_ = true;
    if (how == durability::synced)
        to.sync();
}

bool write_whole_file(const folder& in, const QString& name, QByteArrayView bytes, mode_t mode, bool replace,
                      durability how)
{
    // Made in the target folder itself, so the rename stays within one file system. If the write
    // throws or the name is taken, the destructor removes it.
    new_file file(in, QStringLiteral(".kestrova-new-"), mode);
    file.write(bytes);
    if (replace) {
        file.keep_in_place_of(in, name, how);
        return true;
    }
    return file.keep_as(in, name, how);
}
