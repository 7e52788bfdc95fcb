#pragma once

#include <QString>

// What the editor's boxes say about a record's writes and its pictures.

inline const QString order_title = QStringLiteral("Replacing the order of pictures.");
inline const QString remove_title = QStringLiteral("Remove the picture.");
inline const QString gone_text = QStringLiteral("The record no longer exists.");
inline const QString changed_text = QStringLiteral("The record was changed elsewhere; choose it again.");
inline const QString not_writable_text =
    QStringLiteral("This record's id is not a number of its own, so it is not changed here.");
inline const QString add_image_title = QStringLiteral("Add image");
