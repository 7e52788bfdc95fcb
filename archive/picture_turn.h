#pragma once

#include "store/archive_paths.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

// A stored picture turned by hand a quarter to the right or to the left, without loss: a JPEG
// by the lossless transform of its coefficients, its Exif sides and thumbnail following it; a
// PNG, TIFF or lossless WebP encoded anew losslessly in its own format, with its depth, alpha,
// palette, texts and colour profile. The old file goes into the trash, so the turn can be
// undone byte for byte.

enum class quarter_turn { right, left };

// Why a picture cannot be turned without loss, in a few words for a box.
struct turn_refused : std::runtime_error {
    turn_refused(QString words, const std::string& line) : std::runtime_error(line), reason(std::move(words)) {}
    QString reason;
};

// The picture's bytes turned a quarter. Throws turn_refused where that cannot be done without
// loss (a JPEG whose sides are not whole blocks, a picture stored as its own bytes).
QByteArray turned_picture_bytes(const QByteArray& bytes, quarter_turn turn);

// The name the turned file takes in the trash while the turn is undone.
QString turned_trash_name(const QString& trashed_name);

// Turns the stored picture at path (a regular file directly in folder): the turned bytes
// written whole, the old file moved into the trash under trashed_name, the new one linked into
// place; the old file comes back when the new one cannot be placed. Throws turn_refused, or
// std::runtime_error when the files cannot be written.
void turn_stored_picture(const QString& path, quarter_turn turn, const QString& trashed_name,
                         const QString& folder = images_folder);

// The undo of a turn: the turned file into the trash (turned_trash_name), the old one back out
// of it byte for byte; and the redo, the other way. Throw trash_problem when a file is in the way.
void take_turn_back(const QString& path, const QString& trashed_name, const QString& folder = images_folder);
void make_turn_again(const QString& path, const QString& trashed_name, const QString& folder = images_folder);
