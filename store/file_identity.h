#pragma once

#include <QString>
#include <QtGlobal>

struct stat;

// Where a file stands on disk and as what: the one way the program tells whether a file is
// the one it saw before. Replaced, touched, grown or deleted, it is another identity; the times
// are kept to the nanosecond, so a change within the same second counts too.
struct file_identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;  // -1: no regular file there
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;

    bool operator==(const file_identity&) const = default;

    // Whether both name one file (device and inode), whatever its content did since.
    bool same_file_as(const file_identity& other) const
    {
        return size >= 0 && other.size >= 0 && device == other.device && inode == other.inode;
    }
};

// The identity of what a stat found; a size of -1 unless it is a regular file.
file_identity identity_of(const struct stat& st);

// The regular file at path, following links (a record's picture may be one); none (size -1)
// when there is no regular file there.
file_identity identify_file(const QString& path);
