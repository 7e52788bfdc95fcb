#pragma once

#include "editor/picture_files.h"

#include <QString>

// Pictures held by the editors of every running copy of Kestrova on one archive: imported and
// not yet stored, or in an all-pictures entry. A copy that holds pictures writes their joined
// picture text to its own file in images/.kestrova-import/held, beside a lock file that it
// keeps locked (flock) while it runs; the lock ends with the process, however it ends, so a
// file whose lock nobody holds belongs to a copy that is gone.

// Publishes the joined picture text that this process's editors hold, replacing what it
// published before. Nothing is written while this process has never held anything.
// Throws std::runtime_error when the file cannot be written.
void publish_held_pictures(const QString& joined, const QString& folder = images_folder);

// The picture texts published by the other running copies, joined.
QString pictures_held_by_running_copies(const QString& folder = images_folder);

// Removes the held files of copies that no longer run.
void remove_stale_holds(const QString& folder = images_folder);

// Whether another open description of the file holds a lock on it (flock); a file that
// cannot be opened counts as not locked.
bool locked_by_someone(const QString& path);
