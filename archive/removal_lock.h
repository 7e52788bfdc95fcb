#pragma once

#include "store/archive_paths.h"

// Taken by a removal from reading what is held until its file is gone, and by an import from
// choosing a stored name until that name is in its held list, by every copy of Kestrova on the
// archive: so a removal never deletes a file that an import has just decided to use. An
// exclusive flock on the images folder itself, which no copy ever removes. A folder that
// cannot be opened locks nothing.
class removal_lock {
public:
    // Waits for the lock as long as another holder keeps it: for an import's writer, which
    // runs off the window's thread.
    explicit removal_lock(const QString& folder = images_folder);
    // Takes the lock only if nobody holds it now; taken() tells. A window tries again later
    // rather than stop answering while another copy holds it.
    struct try_only {};
    removal_lock(try_only, const QString& folder = images_folder);
    removal_lock(const removal_lock&) = delete;
    removal_lock& operator=(const removal_lock&) = delete;
    ~removal_lock();

    bool taken() const { return taken_; }

private:
    int fd_;
    bool taken_ = false;
};
