/*
 * Holds decoders to the allocation limit of QImageReader, read anew at each call.
 */
#include "pictures/format_decode.h"

#include <QImageReader>

qint64 decode_limit_bytes()
{
    return qint64(QImageReader::allocationLimit()) * 1024 * 1024;
}

bool within_decode_limit(QSize size, int bytes_per_pixel)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const qint64 limit = decode_limit_bytes();
    // A limit of 0 or less means none. The width is widened first, so width times height cannot
    // overflow an int.
    return limit <= 0 || qint64(size.width()) * size.height() * bytes_per_pixel <= limit;
}

QString over_limit_problem(QSize size)
{
    return QStringLiteral("larger than the %1 MB a picture may take (%2 x %3 pixels)")
        .arg(QImageReader::allocationLimit())
        .arg(size.width())
        .arg(size.height());
}
