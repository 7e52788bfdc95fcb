#pragma once

#include <QImage>
#include <QString>

// The picture files of the archive, kept in the images folder under the working directory and
// named in records as "./images/" + file name.

inline const QString images_folder = QStringLiteral("./images");

// The name an import writes under before the picture is whole.
inline const QString interrupted_import_prefix = QStringLiteral(".kestrova-import-");

struct imported_picture {
    QString path;    // "./images/" + the stored file's name
    QImage picture;  // the decoded picture, when the import decoded it whole
};

// Copies a chosen picture into the images folder, decoded and encoded anew in the format its
// extension names, and returns the path that records use for it. Nothing already in the
// folder is ever overwritten:
//  - a picture chosen from the images folder itself keeps its stored file and path;
//  - a name already taken by a different picture gets a free one (name_1.jpg, name_2.jpg ...),
//    while identical content under a taken name reuses that file;
//  - ", " would split a stored picture list, so it never stands in a stored name;
//  - the file is written under a temporary name and renamed into place, so a failed or
//    interrupted save leaves no half-written picture.
// Throws std::runtime_error when the file is no readable picture or cannot be saved.
imported_picture import_picture(const QString& chosen, const QString& folder = images_folder);

// Removes what imports that were cut short (the program killed, the machine off) left behind.
void remove_interrupted_imports(const QString& folder = images_folder);

// How often path occurs in the joined picture text of all records: non-overlapping, from the
// left, on the text itself (so "./images/a.jpg" also counts inside "./images/a.jpg.png").
// The empty path is taken to occur more than once, so it never leads to a deletion.
int occurrences(const QString& joined, const QString& path);

// Deletes a picture file that no record lists any more, but only a regular file that lies
// directly inside the images folder: a path that leads elsewhere (../notes.txt, an absolute
// path, a link out of the folder) is left alone. Returns an empty text when the file is gone,
// else why it was kept. Throws when the file system refuses a deletion it should allow.
QString delete_unlisted_picture(const QString& path, const QString& folder = images_folder);
