#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// Why a write the person asked for failed, sorted by what the person can do about it.
namespace store {

// The history of changes could not be written (its file a folder, read-only, of another
// schema, not openable): the change it would have recorded was not made either.
struct history_unwritable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class failure_kind { disk_full, history, other };

struct write_failure {
    failure_kind kind = failure_kind::other;
    // The cause in a few words, as the library or the system gave it.
    QString reason;
};

// What a write's exception says: a full disk (SQLite's SQLITE_FULL, or ENOSPC from the system),
// the history, or anything else.
write_failure failure_of(const std::exception& error);

}  // namespace store
