#include "store/archive_record.h"

picture_list read_picture_list(const QString& stored)
{
    return stored.split(picture_separator, Qt::KeepEmptyParts);
}

QString stored_picture_text(const picture_list& paths)
{
    return paths.join(picture_separator);
}
