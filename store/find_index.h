#pragma once

#include "store/archive_record.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace SQLite {
class Database;
}

// The index behind "Find in the archive": the words of every record's title and description,
// in SQLite's full-text index (FTS5, unicode61 with diacritics removed), in a file of its own
// beside the archive, so that the archive's own file holds nothing of it. It is attached to
// the connection of every editor write and written in the same transaction. The index knows
// which state of the archive it holds (the database file's identity and change counter): when
// another program changed the table, or the index is missing, it is rebuilt before use.
namespace store {

inline constexpr const char* find_index_path = "./data/kestrova-find.db";

// Attaches the index as "find" when its file exists; a missing index is left to the next
// rebuild. Returns whether it was attached.
bool attach_find_index(SQLite::Database& db);
// Within a write transaction on db (the index attached or not), before the commit: the row
// with this id as it now is, or none once deleted. before is the archive's change counter
// before the write: the index goes on counting as in step only when it was in step.
void index_row(SQLite::Database& db, std::int64_t id, const std::optional<stored_fields>& fields,
               std::optional<std::uint32_t> before);

// Whether the index holds the table as it is now.
bool find_index_current();
// Whether the index file is damaged (a missing one is not); a damaged one is set aside.
bool find_index_damaged();
void set_find_index_aside(const char* why);

// Builds the index anew from the table into a file beside it, which then takes the old one's
// place. progress is told the share done (0..1); returns false when cancel was set, leaving
// the old index as it was. Throws like the store. Runs on any thread.
bool rebuild_find_index(const std::function<void(double)>& progress = {}, const std::atomic<bool>* cancel = nullptr);

// What a person types, as the index's query: the words alone (letters, digits and marks),
// each matched as a prefix, all of them required. Quotes, operators, stars and control
// characters are only separators. Empty when there is no word.
QString find_query(const QString& typed);

struct found_record {
    std::int64_t id = 0;
    QString title;
    QString date;
    // Words of the title or description around the match; each matched word is set between
    // found_mark_start and found_mark_end.
    QString snippet;
};
inline constexpr QChar found_mark_start = QChar(0x2);
inline constexpr QChar found_mark_end = QChar(0x3);

// The records whose title and description hold every word of the text, best first (bm25,
// a word in the title counting more). At most limit of them. Words that so many records hold
// that ranking them all would keep a person waiting give the newest of them instead, and
// ranked is then set false. Throws like the store; the index must be current (rebuild it first).
// What find_records throws when the words are in so many records that ranking them would keep
// a person waiting.
struct find_too_broad : std::runtime_error {
    find_too_broad() : std::runtime_error("the words are in too many records") {}
};

std::vector<found_record> find_records(const QString& typed, int limit = 200, bool* ranked = nullptr);

}  // namespace store
