#pragma once

#include "pictures/picture_loading.h"
#include "store/archive_paths.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <stdexcept>

// The quality of a picture re-encoded as JPEG (Qt's default of 75 visibly degrades photos).
inline constexpr int jpeg_quality = 95;

// Thrown by an import that was asked to stop before its picture was written.
struct import_cancelled : std::runtime_error {
    import_cancelled() : std::runtime_error("the import was cancelled") {}
};

// A chosen picture as an import makes it before anything is written: decoded, turned upright,
// encoded anew in the format its name's extension names with the source's metadata, and
// fitted into the picture box, so the window shows what was decoded instead of reading the
// file again. A picture chosen from the images folder itself is not decoded: it keeps its
// stored file (kept_path) and nothing is fitted.
struct prepared_picture {
    QString chosen;
    QString name;         // the stored file's name, before a clash is resolved
    QString kept_path;
    QByteArray bytes;
    shown_picture fitted;
    QString metadata_problem;  // the picture is imported, its metadata not: why
    QString loss;              // stored, but not whole: what is missing, in a few words
};

// Prepares a chosen picture. Stops as soon as stop turns true (throwing import_cancelled), also
// in the middle of a decode or an encode, so that a huge picture can be given up at once.
// Throws std::runtime_error when the file is no readable picture or cannot be encoded.
prepared_picture prepare_import(const QString& chosen, QSizeF box = {}, qreal ratio = 1.0,
                                const std::atomic<bool>* stop = nullptr, const QString& folder = images_folder);

// Puts a prepared picture into the images folder and returns the path that records use for it.
// Nothing already in the folder is ever overwritten:
//  - a picture chosen from the images folder itself keeps its stored file and path;
//  - a name already taken by a different picture gets a free one (name_1.jpg, name_2.jpg ...),
//    while the same picture (the same pixels) under a taken name reuses that file;
//  - ", " would split a stored picture list, so it never stands in a stored name;
//  - the file is written in the program's own folder, synced, given the mode any saved file
//    gets (0666 less the umask) and linked into place, and the folder is synced, so a failed or
//    interrupted save leaves no half-written picture and a power cut loses no stored one.
// Each stored path it may write or reuse is first given to claim, under the removal lock (see
// picture_holds.h), so that a removal in another window or copy that has not yet deleted
// that file sees it held from then on.
// Throws std::runtime_error when the picture cannot be saved.
QString place_import(const prepared_picture& prepared, const QString& folder = images_folder,
                     const std::function<void(const QString& path)>& claim = {});

// Writes bytes as a new picture file at path (in folder) as an import does: in the program's
// own folder, synced, given the mode of a new file and linked into place without replacing
// anything, the folder synced. False when the name is taken; throws std::runtime_error when
// it cannot be written.
bool write_new_picture_file(const QString& folder, const QString& path, const QByteArray& bytes);

// Removes what imports that were cut short (the program killed, the machine off) left behind
// in the program's own folder, and the held files of copies that no longer run; what another
// running copy is writing or holds there stays, and nothing else in images is touched.
void remove_interrupted_imports(const QString& folder = images_folder);
