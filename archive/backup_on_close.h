#pragma once

#include "archive/backups.h"
#include "store/remembered_view.h"

#include <chrono>
#include <memory>
#include <optional>

namespace backups {

// The copy made as the program closes after the database has changed. It is told apart by
// the database file itself: its stamp at start-up against its stamp at close, so that a write
// by another copy of the program counts as well as one of ours, and a session that only looked
// makes no copy.
class backup_on_close {
public:
    // Remembers the database file's stamp now.
    explicit backup_on_close(copy_options options = {});
    // Stops a copy still under way and waits for it to clean up, unless it was abandoned.
    ~backup_on_close();
    backup_on_close(const backup_on_close&) = delete;
    backup_on_close& operator=(const backup_on_close&) = delete;

    // When the file changed since construction, starts the copy on a background worker
    // (worker_registry.h); returns whether it did.
    bool start();

    // Whether a started copy has ended, kept or not.
    bool finished() const;

    // Returns within limit: waits for the copy as long as leaves time to stop it, then stops a
    // copy still under way and waits for it to remove its temporary file. A copy whose thread
    // is held up in a write (the kernel throttles a writer of much unwritten data) is
    // abandoned: its temporary file is removed for it and the thread left to end with the
    // process. A copy that ended without being kept is reported in one line on stderr.
    copy_outcome finish_within(std::chrono::milliseconds limit);

    // What a close gives finish_within: the removal of a large abandoned copy's file and the
    // process's end take milliseconds more, and the whole close stays within a second.
    static constexpr std::chrono::milliseconds close_limit{950};

private:
    struct shared;
    std::optional<store::table_stamp> at_start_;
    // What the copying thread uses lives as long as the thread, which may outlive this object.
    std::shared_ptr<shared> shared_;
    bool started_ = false;
    bool abandoned_ = false;
};

}  // namespace backups
