#pragma once

#include "store/archive_paths.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// Copies of the database taken while it is not being written, kept beside it in data/backups.
namespace backups {

// The database as the copies and the restore name it in their messages.
inline const QString database_path = QString::fromLatin1(database_file);

struct copy_options {
    QString database = database_path;
    QString folder = backups_folder;
    // Pages copied between two looks at the stop flag: a few milliseconds of work, so that a
    // stop is obeyed at once and another program's write is not held up for long.
    int pages_per_step = 256;
    // Called on the copying thread after every step with the pages still to copy and the stop
    // flag; tests stop a copy here, or hold it until a stop comes, at a known point.
    std::function<void(int remaining, const std::atomic<bool>& stop)> after_step;
    // Called on the copying thread with the temporary file's path once it exists, so that one
    // who gives up waiting for the copy can remove the file.
    std::function<void(const QString& temporary)> writing_into;
};

// abandoned: stopped, but the copying thread did not get to its next look at the stop flag in
// time; its temporary file was removed for it.
enum class copy_result { made, stopped, failed, abandoned };

struct copy_outcome {
    copy_result result = copy_result::failed;
    QString path;    // the kept copy when made
    QString reason;  // why no copy was kept when failed
};

// Copies the database with SQLite's online backup into the folder (created private when
// missing) under the name of its time now, checks the copy whole and only then gives it that
// name, private to its owner whatever the umask. A copy stopped or failing on the way leaves
// no file behind. Then deletes the copies the keep rule lets go. Throws nothing.
copy_outcome copy_database(const copy_options& options, const std::atomic<bool>& stop);

// Deletes the copies in the folder that the keep rule lets go at time now, and the temporary
// files of copies that a process ended before it could finish or remove them.
void remove_expired(const QString& folder, const QDateTime& now);

// Deletes the temporary files of copies that no running process writes (each writer keeps its
// file locked), however young: a copy killed at close leaves nothing past the next start.
// Never through a link.
void remove_abandoned_copies(const QString& folder = backups_folder);

}  // namespace backups
