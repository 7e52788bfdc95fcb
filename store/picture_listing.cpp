#include "store/picture_listing.h"

#include "store/archive_record.h"
#include "store/file_identity.h"

#include <QSet>

int occurrences(const QString& joined, const QString& path)
{
    if (path.isEmpty())
        return 2;
    int count = 0;
    for (qsizetype at = joined.indexOf(path); at >= 0; at = joined.indexOf(path, at + path.size()))
        ++count;
    return count;
}

bool same_file_listed(const QString& joined, const QString& path)
{
    // The file's identity, not its name: any spelling, a symbolic link anywhere and a hard
    // link all lead to the same device and inode.
    const file_identity target = identify_file(path);
    if (target.size < 0)
        return false;
    QSet<QString> looked_at;
    for (const QString& listed : read_picture_list(joined)) {
        if (listed.isEmpty() || looked_at.contains(listed))
            continue;
        looked_at.insert(listed);
        if (identify_file(listed).same_file_as(target))
            return true;
    }
    return false;
}
