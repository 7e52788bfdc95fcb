#pragma once

#include "store/archive_paths.h"

#include <QString>

// Pictures held by the editors of every running copy of Kestrova on one archive: imported and
// not yet stored, or in an all-pictures entry. A copy that holds pictures writes their joined
// picture text to its own file in images/.kestrova-import/held, beside a lock file that it
// keeps locked (flock) while it runs; the lock ends with the process, however it ends, so a
// file whose lock nobody holds belongs to a copy that is gone.

// One holder's published list: the process's editors share one, and an import running off the
// window's thread has its own for the paths it is about to write or reuse, until the window
// has taken them. Not for use from two threads at once.
class picture_hold {
public:
    picture_hold() = default;
    picture_hold(const picture_hold&) = delete;
    picture_hold& operator=(const picture_hold&) = delete;
    ~picture_hold();

    // Publishes the joined picture text, replacing what was published before. Nothing is
    // written while this holder has never held anything.
    // Throws std::runtime_error when the file cannot be written.
    void publish(const QString& joined, const QString& folder = images_folder);
    // This holder's token in that folder, if it has one there.
    QString token_in(const QString& folder) const;

private:
    QString lock_path() const;
    QString paths_path() const;
    bool still_ours() const;
    void take(const QString& folder, const QString& held_folder);
    void release();

    int fd_ = -1;
    QString held_folder_;
    QString token_;
    QString published_;
};

// Publishes the joined picture text that this process's editors hold, replacing what it
// published before. Nothing is written while this process has never held anything.
// Throws std::runtime_error when the file cannot be written.
void publish_held_pictures(const QString& joined, const QString& folder = images_folder);

// The picture texts published by the other running copies and by this process's imports, joined.
QString pictures_held_by_running_copies(const QString& folder = images_folder);

// Removes the held files of copies that no longer run.
void remove_stale_holds(const QString& folder = images_folder);

// Whether another open description of the file holds a lock on it (flock); a file that
// cannot be opened counts as not locked.
bool locked_by_someone(const QString& path);
