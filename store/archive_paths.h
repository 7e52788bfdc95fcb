#pragma once

#include <QString>

// Where the archive's files live, under the working directory, which is the archive folder.
// Records name a picture as "./images/" + its file name. Every part of the program that opens
// one of these names it from here.

// The folder of the records, their history and the copies taken of them; the program's own.
inline const QString data_folder = QStringLiteral("./data");
// The folder of the pictures that records list; the user's.
inline const QString images_folder = QStringLiteral("./images");

// The records' database and the history of changes, inside data_folder.
inline constexpr const char* database_file = "data/kestrova.db";
inline constexpr const char* history_file = "./data/kestrova-history.db";
// The copies of the database taken as the program closes.
inline const QString backups_folder = QStringLiteral("data/backups");

// The program's own folder inside images where an import writes before the picture is whole;
// it holds nothing else, so sweeping it after an interruption never touches a user's picture.
inline const QString unfinished_imports_folder = QStringLiteral(".kestrova-import");
// The program's own trash inside images, where a removed picture waits before it is deleted.
inline const QString trash_folder_name = QStringLiteral(".kestrova-trash");
