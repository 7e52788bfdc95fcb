#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

// A column value exactly as SQLite holds it. Texts read into a QString go back unchanged as
// long as they are valid UTF-8; a NULL, a number, a blob or text that is not UTF-8 (all only
// ever written by other programs) is kept in this form so that it can go back as it came.
struct stored_value {
    enum class kind { null, integer, real, text, blob };
    kind type = kind::text;
    QByteArray bytes;  // text and blob
    std::int64_t integer = 0;
    double real = 0;

    static stored_value text(const QString& value) { return {kind::text, value.toUtf8()}; }
    bool operator==(const stored_value&) const = default;
};

// The four written columns of a row, in table order: date, title, content, picture.
using stored_fields = std::array<stored_value, 4>;

// One record as the list query returns it: the five columns and the row id once more.
struct archive_record {
    archive_record() = default;
    archive_record(std::int64_t id, QString date, QString title, QString content, QString picture, std::int64_t oid)
        : id(id), date(std::move(date)), title(std::move(title)), content(std::move(content)),
          picture(std::move(picture)), oid(oid)
    {
    }

    std::int64_t id = 0;
    QString date;
    QString title;
    QString content;
    QString picture;
    std::int64_t oid = 0;

    // How the four texts were stored, where a text alone would not write them back
    // unchanged; empty for the ordinary row.
    std::shared_ptr<const stored_fields> as_stored;
    // False for a row whose id is no integer of its own (a table made by another program):
    // such a row is shown, but a write could hit another row or none, so none is made.
    bool writable = true;

    bool operator==(const archive_record& other) const;
};

// The fields of a record as they are to go back to the store when nobody changed them.
stored_fields fields_as_read(const archive_record& record);

// The ordered picture paths of one record. The stored form joins them with ", ";
// the read form splits at every ", " and keeps empty pieces, so "" reads as one empty path.
using picture_list = QStringList;

inline const QString picture_separator = QStringLiteral(", ");

picture_list read_picture_list(const QString& stored);
QString stored_picture_text(const picture_list& paths);
