/*
 * Sorts a caught exception into one of three failure kinds, testing for a full disk first, so that
 * a full disk outranks the history.
 */
#include "store/write_failure.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace store {

write_failure failure_of(const std::exception& error)
{
    const QString reason = QString::fromUtf8(error.what()).simplified();
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
    // The low byte of an extended SQLite result code is its primary code, hence the mask.
    const bool full = (sqlite && (sqlite->getErrorCode() & 0xff) == SQLITE_FULL) ||
                      reason.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    if (full)
        return {failure_kind::disk_full, reason};
    if (dynamic_cast<const history_unwritable*>(&error))
        return {failure_kind::history, reason};
    return {failure_kind::other, reason};
}

}  // namespace store
