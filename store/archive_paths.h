#pragma once

#include <QString>

// Where the archive's files live, under the working directory. Records name a picture as
// "./images/" + its file name.

inline const QString images_folder = QStringLiteral("./images");

// The program's own folder inside images where an import writes before the picture is whole;
// it holds nothing else, so sweeping it after an interruption never touches a user's picture.
inline const QString unfinished_imports_folder = QStringLiteral(".kestrova-import");
