#pragma once

#include "archive/backups.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A database file that SQLite cannot read whole, and the way back to a sound copy.
namespace backups {

// What SQLite finds wrong with the database file, in one line: nothing when it reads as sound,
// when there is no file, or when it cannot be read for another reason than its content (held
// by another program past the store's wait, not readable by us); start-up reports those as
// it always has.
std::optional<QString> damage_of(const QString& database = database_path);

struct sound_copy {
    QString path;
    QDateTime taken;
    qint64 records = 0;
};

// The newest copy in the folder that SQLite's quick check passes and whose table reads.
std::optional<sound_copy> newest_sound_copy(const QString& folder = backups_folder);

// Moves the damaged database aside, never deleting it (its rollback journal with it, should
// there be one), to "<database>.damaged-<date-time>", and puts the copy in its place with the
// damaged file's mode. Returns the name the damaged file is kept under; throws on failure,
// leaving the damaged file where it was.
QString restore_copy(const sound_copy& copy, const QString& database = database_path,
                     const QDateTime& now = QDateTime::currentDateTime());

}  // namespace backups
