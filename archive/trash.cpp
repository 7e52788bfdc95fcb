#include "archive/trash.h"

#include "store/crash_point.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

const QString stamp_format = QStringLiteral("yyyyMMdd-HHmmss");

QString last_error()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString trash_path(const QString& folder, const QString& trashed_name)
{
    return folder + u'/' + trash_folder_name + u'/' + trashed_name;
}

bool lies_directly_in(const QFileInfo& file, const QString& folder)
{
    const QString folder_path = QFileInfo(folder).canonicalFilePath();
    return !folder_path.isEmpty() && file.absoluteDir().canonicalPath() == folder_path;
}

// A rename that fails rather than replace a file at to.
bool rename_no_replace(const QString& from, const QString& to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE) == 0;
}

bool exists_or_links(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

QString trash_name_for(const QString& path, const QDateTime& when)
{
    const quint32 token = QRandomGenerator::global()->generate();
    const QString prefix = QStringLiteral("%1-%2-").arg(when.toString(stamp_format)).arg(token, 8, 16, QLatin1Char('0'));
    // A name near the file system's limit of 255 bytes keeps its end, where its type is.
    QString name = QFileInfo(path).fileName();
    while (!name.isEmpty() && QFile::encodeName(prefix + name).size() > 255)
        name.remove(0, 1);
    return prefix + name;
}

QDateTime trashed_at(const QString& trashed_name)
{
    return QDateTime::fromString(trashed_name.left(stamp_format.size()), stamp_format);
}

trash_move move_to_trash(const QString& path, const QString& trashed_name, const QString& folder)
{
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return {trash_move::outcome::already_gone, QStringLiteral("the file is already gone")};
    if (file.isSymLink() || !file.isFile() || !lies_directly_in(file, folder))
        return {trash_move::outcome::outside, QStringLiteral("it lies outside the images folder, so it is left alone")};
    const QString trash = folder + u'/' + trash_folder_name;
    if (!QFileInfo(trash).isDir() && ::mkdir(QFile::encodeName(trash).constData(), 0700) != 0 && errno != EEXIST)
        return {trash_move::outcome::refused, QStringLiteral("cannot make the trash folder %1: %2").arg(trash, last_error())};
    store::crash_point("move_to_trash before rename");
    if (!rename_no_replace(path, trash_path(folder, trashed_name)))
        return {trash_move::outcome::refused, QStringLiteral("cannot move it into the trash: %1").arg(last_error())};
    store::crash_point("move_to_trash after rename");
    return {trash_move::outcome::moved, QString()};
}

void put_back_from_trash(const QString& path, const QString& trashed_name, const QString& folder)
{
    const QString trashed = trash_path(folder, trashed_name);
    if (!exists_or_links(trashed)) {
        if (QFileInfo(path).isFile())
            return;
        throw trash_problem(
            QStringLiteral("the picture's file %1 is no longer in the trash").arg(path).toStdString());
    }
    if (exists_or_links(path))
        throw trash_problem(
            QStringLiteral("another file has taken the name %1 meanwhile").arg(path).toStdString());
    store::crash_point("put_back_from_trash before rename");
    if (!rename_no_replace(trashed, path))
        throw trash_problem(
            QStringLiteral("cannot move %1 back out of the trash: %2").arg(path, last_error()).toStdString());
    store::crash_point("put_back_from_trash after rename");
}

void return_to_trash(const QString& path, const QString& trashed_name, const QString& folder)
{
    if (exists_or_links(trash_path(folder, trashed_name)))
        return;
    rename_no_replace(path, trash_path(folder, trashed_name));
}

int empty_old_trash(const QDateTime& now, int days, const QString& folder)
{
    QDir trash(folder + u'/' + trash_folder_name);
    if (!trash.exists())
        return 0;
    int deleted = 0;
    const QDateTime limit = now.addDays(-days);
    for (const QFileInfo& file : trash.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QDateTime since = trashed_at(file.fileName());
        if (!since.isValid())
            since = file.metadataChangeTime();
        if (since >= limit)
            continue;
        if (QFile::remove(file.filePath()))
            ++deleted;
        else
            std::fprintf(stderr, "kestrova: cannot delete %s from the trash\n", qPrintable(file.filePath()));
    }
    return deleted;
}
