/*
 * Boils a stat result down to a comparable value; an empty path, a failed stat or anything but a
 * regular file gives the default identity, size -1.
 */
#include "store/file_identity.h"

#include <QFile>

#include <sys/stat.h>

file_identity identity_of(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return {};
    // Each time becomes one nanosecond count: 2 s and 5 ns give 2000000005.
    return {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

file_identity identify_file(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return identity_of(st);
}
