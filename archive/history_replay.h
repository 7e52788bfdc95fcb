#pragma once

#include "store/history.h"

#include <QString>

#include <optional>

// Undo and redo with the files they carry: a removed picture's file comes back out of the
// trash within the undo's transaction, so the record never lists a file that is not there, and
// goes back into the trash when the transaction fails after it came back.

struct history_replay {
    store::replay_result done;
    // Why the trash could not give the file back; nothing was written then.
    std::optional<QString> file_problem;
};

// Replays the change as store::replay does, with its file step. Throws what the store throws,
// after the file has been returned to the trash.
history_replay replay_with_files(const store::change& entry, store::direction way);

// Whether the change, once made again, moves a picture's file aside again (if nothing lists it).
bool trashes_again(const store::change& entry, store::direction way);

// A picture taken out of a record: the record written as `written` while it still holds what
// was read, the change recorded with the name the file will take in the trash when no other
// record lists it (last_listing), so that its undo finds the file wherever a crash after the
// write may have left it. The record is written before the file goes, so a failed write loses
// no picture. trashed is that name, empty when the file stays.
struct removal_write {
    store::write_result result = store::write_result::written;
    QString trashed;
};
removal_write write_removal(std::int64_t id, const stored_fields& read, const stored_fields& written,
                            const QString& path, bool last_listing);
