#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

// The archive's own trash: a picture removed from its record whose file nothing lists any more
// is moved here instead of being deleted, so that the removal can be undone. It is a folder
// inside images whose name starts with a dot, so file dialogs and listings pass it by as they
// pass by the import's own folder. Files older than trash_days are deleted at start-up.

inline const QString trash_folder_name = QStringLiteral(".kestrova-trash");
inline constexpr int trash_days = 30;

// The name a picture's file takes in the trash: the moment it was removed and a random token
// before the file's own name, so that it never meets another file there.
QString trash_name_for(const QString& path, const QDateTime& when);

struct trash_move {
    enum class outcome { moved, already_gone, outside, refused };
    outcome result;
    QString why;  // what kept the file where it was, for every outcome but moved
};

// Moves the file at path (a regular file directly inside folder) into folder's trash under
// trashed_name, never over another file. A file that leads elsewhere is left alone; when the
// trash cannot be made or the move fails, the file stays where it was and why says so.
trash_move move_to_trash(const QString& path, const QString& trashed_name, const QString& folder = QStringLiteral("./images"));

// What keeps a file from coming back out of the trash.
struct trash_problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a file given to the trash held: its size and SHA-256 in hex. Both empty for a history
// entry made before they were kept, when only the kind of file can be compared.
struct trashed_bytes {
    std::optional<qint64> size;
    QByteArray sha256;
};

// The size and SHA-256 of the regular file at path (a link is not followed); nothing when it
// is no regular file or cannot be read.
std::optional<trashed_bytes> bytes_of_file(const QString& path);

// Moves a file the trash holds back to path, never over another file, and only a regular file
// holding the bytes expected: the trash is the user's folder too, and what lies there now may
// be another picture, a link out of the archive, a folder or a FIFO. A file that never left
// (it stayed because something else listed it) is fine as it is. Throws trash_problem naming
// what changed, or what is in the way, when it cannot be put back.
void put_back_from_trash(const QString& path, const QString& trashed_name, const trashed_bytes& expected,
                         const QString& folder = QStringLiteral("./images"));
void put_back_from_trash(const QString& path, const QString& trashed_name, const QString& folder = QStringLiteral("./images"));

// The undo of a move back: the file goes into the trash again under the same name.
void return_to_trash(const QString& path, const QString& trashed_name, const QString& folder = QStringLiteral("./images"));

// Deletes the files that have been in the trash longer than days; how many it deleted.
int empty_old_trash(const QDateTime& now, int days = trash_days, const QString& folder = QStringLiteral("./images"));

// The moment a file entered the trash, read from its name; invalid for a name of another form.
QDateTime trashed_at(const QString& trashed_name);
