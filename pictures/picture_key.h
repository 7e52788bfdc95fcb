#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

// Where a file stands on disk. A picture prepared from a file is used only while the file
// still stands where it stood when the picture was decoded: replaced, touched or deleted,
// it is read anew.
struct file_identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;  // -1: no regular file there
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;

    bool operator==(const file_identity&) const = default;
};
file_identity identify_file(const QString& path);

// One picture as a window asks for it: which file, as it stands, fitted into which box.
struct picture_key {
    QString path;
    file_identity file;
    QSizeF box;
    qreal ratio = 1.0;

    bool operator==(const picture_key&) const = default;
};

// A picture decoded for a window, upright, and the file it was decoded from.
struct decoded_picture {
    QImage image;
    file_identity file;
};
