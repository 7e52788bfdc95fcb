#pragma once

#include <QString>

// Whether a picture's path is listed in a joined picture text (the records', or what editors
// and imports hold): the rules that decide whether a file may leave the images folder.

// How often path occurs in the joined picture text: non-overlapping, from the left, on the
// text itself (so "./images/a.jpg" also counts inside "./images/a.jpg.png"). The empty path is
// taken to occur more than once, so it never leads to a deletion.
int occurrences(const QString& joined, const QString& path);

// Whether any existing path in the joined text leads to the same file as path: the same device
// and inode, however it is spelled (images/a.jpg, ./images//a.jpg, an absolute path), through
// a symbolic link anywhere, or as a hard link.
bool same_file_listed(const QString& joined, const QString& path);
