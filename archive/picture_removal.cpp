/*
 * Moves a picture's file to the trash, unless the database, another running copy or the caller
 * still lists it.
 */
#include "archive/picture_removal.h"

#include "archive/picture_holds.h"
#include "store/archive_record.h"
#include "store/archive_store.h"
#include "store/picture_listing.h"

std::optional<trash_move> trash_if_unlisted(const removal_lock& held, const QString& path, const QString& trashed,
                                            const QStringList& held_here, const QString& folder)
{
    if (!held.taken())
        throw std::logic_error("a picture's file is only removed under the removal lock");
    // One joined string lets both checks below cover all three sources.
    const QString joined = (QStringList{store::string_of_pictures_database(), pictures_held_by_running_copies(folder)} +
                            held_here)
                               .join(picture_separator);
    // same_file_listed is asked only when the path's own text is not found.
    if (occurrences(joined, path) > 0 || same_file_listed(joined, path))
        return std::nullopt;
    return move_to_trash(path, trashed, folder);
}
