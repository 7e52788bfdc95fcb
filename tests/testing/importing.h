#pragma once

#include "archive/picture_import.h"

// An import's two steps in one, on the calling thread, as the window's import runs them one
// picture at a time.
struct imported_picture {
    QString path;          // "./images/" + the stored file's name
    shown_picture fitted;  // the decoded picture fitted into the box, when it was decoded
    QString metadata_problem;
};

imported_picture import_picture(const QString& chosen, QSizeF box = {}, qreal ratio = 1.0,
                                const QString& folder = images_folder);
