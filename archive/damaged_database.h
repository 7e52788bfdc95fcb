#pragma once

#include "archive/backups.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A database file that SQLite cannot read whole, and the way back to a sound copy. Nothing
// here opens the database for writing: a damaged file and the files SQLite keeps beside it
// stay byte for byte as they were until the person chooses.
namespace backups {

// The files SQLite keeps beside a database, named by it: its write-ahead log, the log's
// index and its rollback journal. They belong to the database and go wherever it goes.
inline const QStringList companion_suffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// How much of the file a check reads: what SQLite reads to open it (its header and the list of
// tables), or every page.
enum class check_depth { at_open, whole };

// What is wrong with the database file, in one line: nothing when it reads as sound, when
// there is no file, or when it cannot be read for another reason than its content (held by
// another program past the store's wait, not readable by us); start-up reports those as it
// always has. The file is opened read-only; one with a log or a journal beside it is checked
// together with them on a copy of the set, where SQLite may apply them. A file of only zeros is
// damage; so is an empty one when the folder of copies holds a sound copy to offer instead.
std::optional<QString> damage_of(const QString& database = database_path, check_depth depth = check_depth::whole,
                                 const QString& copies = folder_path);

struct sound_copy {
    QString path;
    QDateTime taken;
    qint64 records = 0;
};

// The newest copy in the folder that SQLite's quick check passes and whose table reads.
std::optional<sound_copy> newest_sound_copy(const QString& folder = folder_path);

// Moves the damaged database aside together with the files SQLite keeps beside it, never
// deleting any, under one name of the date-time ("<database>.damaged-<date-time>", its log
// "...-wal" beside it, so SQLite still finds them together), and puts the copy in its place
// with the damaged file's mode. Returns the name the damaged file is kept under; throws on
// failure, leaving the damaged file and its companions where they were.
QString restore_copy(const sound_copy& copy, const QString& database = database_path,
                     const QDateTime& now = QDateTime::currentDateTime());

}  // namespace backups
