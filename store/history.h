#pragma once

#include "store/archive_store.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The history of the changes made through the editors, kept so that each can be undone and
// redone, also after a restart. It lives in its own database file beside the archive's,
// attached to the connection that makes the change and written in the same transaction, so a
// crash never leaves a change without its entry or an entry without its change. The archive's
// own file holds nothing of it.
namespace store {

inline constexpr const char* history_path = "./data/kestrova-history.db";

// How many changes the history keeps; older ones are forgotten as new ones come.
inline constexpr int history_length = 1000;

// unknown: an entry another program, or a later version, wrote; it is never replayed.
enum class change_kind { insert, update, delete_record, move, removal, unknown };

// One change as the history keeps it: the row before and after (an insert has no before, a
// delete no after), each field exactly as stored.
struct change {
    std::int64_t seq = 0;
    change_kind kind = change_kind::update;
    std::int64_t id = 0;
    std::optional<stored_fields> before;
    std::optional<stored_fields> after;
    // A picture's removal: the path taken out of the record, and the name its file was given
    // in the trash when nothing listed it any more (empty when the file stayed).
    QString picture;
    QString trashed;
    // The size and SHA-256 (in hex) of the file as it was given to the trash, so that only
    // those bytes come back; absent in entries made before they were kept.
    std::optional<qint64> trashed_size;
    QByteArray trashed_sha256;
    // The kind's name as the history holds it, for an entry of a kind not known here.
    QString kind_name;
    bool undone = false;

    // The record's title as the change left it, or found it when it left none.
    QString title() const;
};

// The writes of the editors. An update or a delete applies only while the row still holds
// what the form read (compared byte for byte, in one statement), and tells the three outcomes
// apart; each write is recorded in the history in the same transaction. Throw like the store's
// operations, and history_unwritable (write_failure.h) when the history cannot take the entry:
// the change is then not made either.
std::int64_t insert_recorded(const stored_fields& fields);
// The file a removal gives to the trash: its path, its name there, and its size and SHA-256.
struct trashed_file {
    QString picture;
    QString trashed;
    std::optional<qint64> size;
    QByteArray sha256;
};
write_result update_recorded(change_kind kind, std::int64_t id, const stored_fields& read, const stored_fields& written,
                             const trashed_file& file);
write_result update_recorded(change_kind kind, std::int64_t id, const stored_fields& read, const stored_fields& written,
                             const QString& picture = {}, const QString& trashed = {});
write_result delete_recorded(std::int64_t id, const stored_fields& read);

// The change an undo would take back, and the one a redo would make again. Nothing when there
// is none, also when the history file is missing or cannot be read.
std::optional<change> next_undo();
std::optional<change> next_redo();

enum class direction { undo, redo };

struct replay_result {
    write_result result = write_result::written;
    // The record the replay left in the table (none after an undone insert or a redone delete),
    // and whether it had to take a new id because its own was taken meanwhile.
    std::optional<std::int64_t> id;
    bool new_id = false;
    // Another window or copy took the change back, or made it again, first: nothing was written.
    bool history_moved = false;
};

// Takes the change back (undo) or makes it again (redo) while the row is still what the change
// left (undo) or found (redo); otherwise writes nothing and says whether the row is gone or
// changed. A record that comes back takes its old id while that id is free. file_step runs
// inside the transaction once the row has been checked, before the commit; what it throws
// rolls everything back.
replay_result replay(const change& entry, direction way, const std::function<void()>& file_step = {});

// When the history cannot be written, the person may go on changing the archive without it:
// from then on until the program ends the writes record nothing and nothing is replayed.
void go_on_without_history();
bool without_history();
// The history kept again, as at a new start; for tests.
void keep_history_again();

// Takes a change that cannot be replayed (its file gone or altered, its kind unknown) out of
// the history, so that undo goes on to the change before it and redo to the one after. Nothing
// happens when another window replayed or skipped it first; true when it was taken out.
bool skip(const change& entry);

// Whether the history file is damaged (a missing one is not).
bool history_damaged();

// The history as it is, oldest first; for tests and the benchmark.
std::vector<change> history_entries();

}  // namespace store
