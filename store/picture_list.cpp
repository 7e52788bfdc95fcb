/*
 * Compares records, gives a record's four texts in their stored form, and turns a joined picture
 * text into paths and back.
 */
#include "store/archive_record.h"

bool archive_record::operator==(const archive_record& other) const
{
    // When the two differ, both must be set and hold equal values; one set and one unset make the
    // records unequal.
    const bool same_stored = as_stored == other.as_stored ||
                             (as_stored && other.as_stored && *as_stored == *other.as_stored);
    return id == other.id && date == other.date && title == other.title && content == other.content &&
           picture == other.picture && oid == other.oid && writable == other.writable && same_stored;
}

stored_fields fields_as_read(const archive_record& record)
{
    if (record.as_stored)
        return *record.as_stored;
    return {stored_value::text(record.date), stored_value::text(record.title), stored_value::text(record.content),
            stored_value::text(record.picture)};
}

picture_list read_picture_list(const QString& stored)
{
    // Empty parts are kept so that joining gives back the same text; an empty text becomes one
    // empty path, not an empty list.
    return stored.split(picture_separator, Qt::KeepEmptyParts);
}

QString stored_picture_text(const picture_list& paths)
{
    return paths.join(picture_separator);
}
