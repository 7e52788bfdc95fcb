#pragma once

#include "store/archive_record.h"
#include "store/write_result.h"

#include <vector>

// The record store. Every operation opens the database file, runs one statement with
// bound values, commits if it wrote and closes the file again, so nothing outlives a call
// and every write is on disk when the call returns. Failures throw SQLite::Exception
// (a std::runtime_error carrying SQLite's own message).
namespace store {

inline constexpr const char* create_statement =
    "CREATE TABLE IF NOT EXISTS archive (id INTEGER PRIMARY KEY,date TEXT, title TEXT, content TEXT, picture TEXT)";

// Makes sure the table exists; run once at start-up.
void connect();

// The writes return how many rows they changed. Most callers ignore it; the editor uses it
// to tell a record that was deleted meanwhile from a successful write.
int insert(const QString& date, const QString& title, const QString& content, const QString& picture);
int update(std::int64_t id, const QString& date, const QString& title, const QString& content,
           const QString& picture);
// "delete" is a C++ keyword, so the record deletion is called delete_record.
int delete_record(std::int64_t id);

// The editors' checked writes, which also keep the history of changes, are in history.h.

// Every record, largest id first. Texts are read with their full length (a NUL does not end
// them); a row whose id is not an integer that no other row has is marked not writable.
std::vector<archive_record> view();

// The picture fields of all records joined with ", " in table order; also kept in tekst.
QString string_of_pictures_database();

// The text that the last string_of_pictures_database call produced.
extern QString tekst;

}  // namespace store
