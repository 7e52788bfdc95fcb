/*
 * Derives a new file's mode from the umask, and takes group and other access from a file that is
 * open to others. The umask is read from /proc afresh on each call; only when that fails does a
 * value cached for the whole process stand in.
 */
#include "store/file_modes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>

namespace {

// The kernel tells a process its umask in /proc/self/status ("Umask:\t0022").
bool umask_from_proc(mode_t& mask)
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        // The field is octal: "0022" reads as 18, from which new_file_mode gives 0644.
        if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            found = true;
        }
    }
    std::fclose(status);
    return found;
}

mode_t umask_at_start()
{
    // A static initializer runs once even with concurrent callers, so the umask is swapped at most
    // once.
    static const mode_t mask = [] {
        const mode_t was = ::umask(022);
        ::umask(was);
        return was;
    }();
    return mask;
}

}  // namespace

mode_t new_file_mode()
{
    mode_t mask = 0;
    if (!umask_from_proc(mask))
        mask = umask_at_start();
    return 0666 & ~mask;
}

void remember_umask()
{
    mode_t mask = 0;
    if (!umask_from_proc(mask))
        umask_at_start();
}

void make_private_if_shared(const QString& path)
{
    // O_NONBLOCK keeps a FIFO from stalling the open; check and change then use one descriptor,
    // hence one file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    // Only the bits for others trigger the change: 0640 stays, 0644 becomes 0600.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 007) != 0) {
        const mode_t was = st.st_mode & 07777;
        if (::fchmod(fd, was & ~mode_t(077)) == 0)
            std::fprintf(stderr, "kestrova: %s could be read by other users (mode %04o); it is now private to you\n",
                         qPrintable(path), unsigned(was));
        else
            std::fprintf(stderr, "kestrova: %s can be read by other users and cannot be made private: %s\n",
                         qPrintable(path), std::strerror(errno));
    }
    ::close(fd);
}
