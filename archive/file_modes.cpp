#include "archive/file_modes.h"

#include <sys/stat.h>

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
