#pragma once

#include "store/archive_record.h"
#include "store/listed_records.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// A read of the whole table, shared by the lists that show parts of it: what a list row and
// the searches need of each record, the rest read by id when wanted.
using record_table = std::shared_ptr<const store::listed_records>;

namespace store {

// What tells from outside whether the table may have changed: the database file's identity
// and SQLite's file change counter, which every committed write moves on. The change time
// counts too: a copy written over the file in place may carry the same size, counter and
// modification time (a restore that keeps times), but no program can set the change time.
struct table_stamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;
    quint32 change_counter = 0;

    bool operator==(const table_stamp&) const = default;
};

// The stamp of the database file now; nothing when it cannot tell: the file cannot be read,
// a rollback journal lies beside it (a write is under way, or was cut off), or the file is in
// write-ahead-log mode, where committed writes may not reach the file at all.
std::optional<table_stamp> stamp_of_table();

// The records in view()'s order (as listed_records), read again only when the database file has changed
// since the last read, so that a search typed letter by letter reads a large table once.
// Equal to a fresh view() whenever the stamp can tell; read fresh whenever it cannot.
// Every remembered_view of the process shares one read: a window opened over an unchanged
// database reads nothing, and the records are in memory once however many windows list them.
class remembered_view {
public:
    // Throws like view().
    record_table records();

    // How many times the process has read the whole table for its remembered views.
    static int reads();

    // A write this process made to one row, so that the shared read can follow it instead of
    // reading a large table again: the row with that id as it now is, or none once deleted.
    struct row_written {
        std::int64_t id = 0;
        std::optional<stored_fields> fields;
    };
    // Told once the write has committed, with the stamp taken inside its transaction before
    // anything was written, when no other writer could come between. The read follows the
    // write only when it was the table as of that stamp, the file's change counter has moved
    // on by this one commit since, and the row is plain text; otherwise the table is read
    // again when next asked for, as after any other change.
    static void follow_own_write(const std::optional<table_stamp>& before, const row_written& row);
};

}  // namespace store
