/*
 * Creates files under temporary names and gives them their final ones by a rename. A
 * temporary_file is written through its descriptor, flushed with sync() and then kept in one of
 * two ways: under the first free name or in place of an existing file. Until a keep succeeds, the
 * destructor removes it. Failures are thrown with the system's reason, except in sync_folder,
 * which reports none.
 */
#include "archive/temporary_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace backups {

namespace {

// Takes its reason from errno, so it has to follow the failing call directly.
[[noreturn]] void fail_with_errno(const QString& what)
{
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
}

}  // namespace

void make_private_folder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    // stat follows links, so a link to a folder is accepted. A folder already there keeps its
    // permissions.
    if (::stat(path.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw std::runtime_error(QStringLiteral("%1 exists and is not a folder").arg(folder).toStdString());
        return;
    }
    // EEXIST means that someone else made it since the check above.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        fail_with_errno(QStringLiteral("cannot create the folder %1").arg(folder));
    // The umask may have taken the owner's bits too.
    ::chmod(path.constData(), 0700);
}

QString rename_to_free_name(const QString& from, const std::function<QString(int sequence)>& name_for)
{
    const QByteArray source = QFile::encodeName(from);
    // name_for must give a new name for each number; if it repeated a taken one, this would not
    // end.
    for (int sequence = 1;; ++sequence) {
        const QString name = name_for(sequence);
        const QByteArray target = QFile::encodeName(name);
        // Test and rename are one step, so no file can appear under the name in between.
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return name;
        if (errno == EEXIST)
            continue;
        // A file system without the no-replace rename: a hard link never replaces either.
        if (errno != EINVAL && errno != ENOSYS)
            fail_with_errno(QStringLiteral("cannot rename %1 to %2").arg(from, name));
        // For a moment the file has both names; the old one goes only once the new one stands.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return name;
        }
        if (errno != EEXIST)
            fail_with_errno(QStringLiteral("cannot rename %1 to %2").arg(from, name));
    }
}

void sync_folder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

temporary_file::temporary_file(const QString& folder, const QString& prefix)
{
    // mkstemp replaces the six X in this buffer, so path_ holds the real name afterwards.
    path_ = QFile::encodeName(folder + u'/' + prefix + QStringLiteral("XXXXXX"));
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0)
        fail_with_errno(QStringLiteral("cannot create a file in %1").arg(folder));
    // The destructor does not run for a constructor that throws, so the file is closed and removed
    // here.
    if (::fchmod(fd_, 0600) != 0) {
        const int saved = errno;
        ::close(fd_);
        ::unlink(path_.constData());
        errno = saved;
        fail_with_errno(QStringLiteral("cannot make %1 private").arg(path()));
    }
}

temporary_file::~temporary_file()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!kept_)
        ::unlink(path_.constData());
}

void temporary_file::sync()
{
    // Neither keep function flushes, so this has to be called before them.
    if (::fsync(fd_) != 0)
        fail_with_errno(QStringLiteral("cannot write %1").arg(path()));
}

QString temporary_file::keep_as(const std::function<QString(int sequence)>& name_for)
{
    const QString name = rename_to_free_name(path(), name_for);
    // Set only after the rename; if that throws, the destructor still removes the file.
    kept_ = true;
    return name;
}

void temporary_file::keep_in_place_of(const QString& name)
{
    // A plain rename replaces the old file in one step: a reader finds the old one or the new one.
    if (::rename(path_.constData(), QFile::encodeName(name).constData()) != 0)
        fail_with_errno(QStringLiteral("cannot rename %1 to %2").arg(path(), name));
    kept_ = true;
}

}  // namespace backups
