#include "archive/history_replay.h"

#include "archive/trash.h"

#include <QDateTime>

history_replay replay_with_files(const store::change& entry, store::direction way)
{
    const bool file_back =
        way == store::direction::undo && entry.kind == store::change_kind::removal && !entry.trashed.isEmpty();
    bool moved_back = false;
    history_replay outcome;
    try {
        outcome.done = store::replay(entry, way, [&] {
            if (file_back) {
                put_back_from_trash(entry.picture, entry.trashed, trashed_bytes{entry.trashed_size, entry.trashed_sha256});
                moved_back = true;
            }
        });
    } catch (const trash_problem& problem) {
        outcome.file_problem = QString::fromUtf8(problem.what());
    } catch (...) {
        if (moved_back)
            return_to_trash(entry.picture, entry.trashed);
        throw;
    }
    return outcome;
}

bool trashes_again(const store::change& entry, store::direction way)
{
    return way == store::direction::redo && entry.kind == store::change_kind::removal && !entry.trashed.isEmpty();
}

removal_write write_removal(std::int64_t id, const stored_fields& read, const stored_fields& written,
                            const QString& path, bool last_listing)
{
    removal_write done;
    done.trashed = last_listing ? trash_name_for(path, QDateTime::currentDateTime()) : QString();
    // Its size and SHA-256 go with it, so that undo puts back only these bytes.
    const std::optional<trashed_bytes> bytes = last_listing ? bytes_of_file(path) : std::nullopt;
    const store::trashed_file file{path, done.trashed, bytes ? bytes->size : std::nullopt, bytes ? bytes->sha256 : QByteArray()};
    done.result = store::update_recorded(store::change_kind::removal, id, read, written, file);
    return done;
}
