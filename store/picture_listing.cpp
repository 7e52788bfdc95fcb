#include "store/picture_listing.h"

#include "store/archive_record.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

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
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    QSet<QString> looked_at;
    for (const QString& listed : read_picture_list(joined)) {
        if (listed.isEmpty() || looked_at.contains(listed))
            continue;
        looked_at.insert(listed);
        struct stat other {};
        if (::stat(QFile::encodeName(listed).constData(), &other) == 0 && other.st_dev == target.st_dev &&
            other.st_ino == target.st_ino)
            return true;
    }
    return false;
}
