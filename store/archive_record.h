#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// One record as the list query returns it: the five columns and the row id once more.
struct archive_record {
    std::int64_t id = 0;
    QString date;
    QString title;
    QString content;
    QString picture;
    std::int64_t oid = 0;

    bool operator==(const archive_record&) const = default;
};

// The ordered picture paths of one record. The stored form joins them with ", ";
// the read form splits at every ", " and keeps empty pieces, so "" reads as one empty path.
using picture_list = QStringList;

inline const QString picture_separator = QStringLiteral(", ");

picture_list read_picture_list(const QString& stored);
QString stored_picture_text(const picture_list& paths);
