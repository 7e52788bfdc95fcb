/*
 * Opens the folder and keeps an exclusive flock on it for the object's life; one constructor
 * waits, the other only tries.
 */
#include "archive/removal_lock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

int open_folder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

removal_lock::removal_lock(const QString& folder) : fd_(open_folder(folder))
{
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    taken_ = true;
}

removal_lock::removal_lock(try_only, const QString& folder) : fd_(open_folder(folder))
{
    if (fd_ < 0) {
        taken_ = true;
        return;
    }
    int done;
    // A signal merely interrupts the call, so it is repeated; a lock held elsewhere ends the loop.
    while ((done = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    taken_ = done == 0;
}

removal_lock::~removal_lock()
{
    // Closing the descriptor gives up the lock.
    if (fd_ >= 0)
        ::close(fd_);
}
