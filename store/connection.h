#pragma once

#include "store/archive_store.h"

#include <SQLiteCpp/SQLiteCpp.h>

// What the store's operations share: how the database file is opened, and how a value goes
// in and out of a column exactly as SQLite holds it.
namespace store {

// Start-up creates the table under one spelling of the path, every later call opens the
// same file under the other.
inline constexpr const char* create_path = "data/kestrova.db";
inline constexpr const char* database_path = "./data/kestrova.db";

// Opens the database file for one call on this thread.
SQLite::Database open_database(const char* path = database_path);

stored_value value_of(const SQLite::Column& column);
void bind_value(SQLite::Statement& statement, int index, const stored_value& value);

// One row of "SELECT *, oid FROM archive ..." as view() gives it; writable only by the type
// of its id, which view() also checks against the other rows.
archive_record record_of_row(SQLite::Statement& query);

// Creates the file, if missing, readable and writable by its owner alone whatever the umask: the
// files beside the archive are as private as its records. SQLite gives its journals the mode of
// the file they belong to.
void create_private_file(const char* path);

// Whether row id exists: what a checked write that changed nothing ran into.
write_result gone_or_changed(SQLite::Database& db, std::int64_t id);

}  // namespace store
