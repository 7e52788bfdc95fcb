#pragma once

#include "store/archive_paths.h"
#include "store/archive_record.h"
#include "store/write_result.h"

#include <SQLiteCpp/SQLiteCpp.h>

// What the store's operations share: how the database file is opened, and how a value goes
// in and out of a column exactly as SQLite holds it.
namespace store {

inline constexpr const char* create_path = database_file;
inline constexpr const char* database_path = database_file;

// Opens the database file for one call on this thread.
SQLite::Database open_database(const char* path = database_path);

stored_value value_of(const SQLite::Column& column);
void bind_value(SQLite::Statement& statement, int index, const stored_value& value);

// Whether row id exists: what a checked write that changed nothing ran into.
write_result gone_or_changed(SQLite::Database& db, std::int64_t id);

}  // namespace store
