#pragma once

#include <QString>
#include <QStringList>

// The folders and files the program keeps for itself in the archive and in the thumbnail
// cache, and what stands where one of them should be but is something else: a link (through
// which a write would land outside the archive), a file where a folder belongs, a folder
// where the history belongs. Each such place is refused by every write and deletion that
// would go through it; this says so once, at start-up, so the user can set it right.

struct misplaced {
    QString path;
    QString found;  // "a link to /elsewhere", "a file"
};

// What is wrong, in the order the places are listed; nothing when every place is missing or
// right. data itself is not among them: start-up refuses a data folder that is a link.
QList<misplaced> misplaced_own_places(const QString& thumbnail_root);

// The box's text for them.
QString misplaced_text(const QList<misplaced>& found);
