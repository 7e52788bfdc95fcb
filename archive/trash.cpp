#include "archive/trash.h"

#include "store/archive_files.h"
#include "store/crash_point.h"
#include "store/file_modes.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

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

QString trash_path(const QString& folder)
{
    return folder + u'/' + trash_folder_name;
}

bool lies_directly_in(const QFileInfo& file, const QString& folder)
{
    const QString folder_path = QFileInfo(folder).canonicalFilePath();
    return !folder_path.isEmpty() && file.absoluteDir().canonicalPath() == folder_path;
}

// The trash inside folder, never through a link; nothing when there is none yet.
std::optional<::folder> trash_if_there(const QString& folder)
{
    try {
        return ::folder::at(folder).own_if_there(trash_folder_name);
    } catch (const link_in_the_way& error) {
        throw trash_problem(error.what());
    } catch (const file_error&) {
        // A file where the trash would be: there is no trash, so it holds nothing.
        return std::nullopt;
    }
}

// Whether the name is one the trash gives: its moment, a token of eight hex digits, the name.
bool given_by_the_trash(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^\\d{8}-\\d{6}-[0-9a-f]{8}-."));
    return form.match(name).hasMatch();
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
    std::optional<::folder> images, trash;
    try {
        images.emplace(::folder::at(folder));
        trash.emplace(images->own(trash_folder_name, private_folder_mode));
    } catch (const link_in_the_way& error) {
        return {trash_move::outcome::refused, QString::fromUtf8(error.what())};
    } catch (const file_error& error) {
        return {trash_move::outcome::refused,
                QStringLiteral("cannot make the trash folder %1: %2").arg(trash_path(folder), error.reason)};
    }
    store::crash_point("move_to_trash before rename");
    if (!images->move_no_replace(file.fileName(), *trash, trashed_name))
        return {trash_move::outcome::refused, QStringLiteral("cannot move it into the trash: %1").arg(last_error())};
    store::crash_point("move_to_trash after rename");
    return {trash_move::outcome::moved, QString()};
}

void put_back_from_trash(const QString& path, const QString& trashed_name, const QString& folder)
{
    const std::optional<::folder> trash = trash_if_there(folder);
    if (!trash || trash->kind_of(trashed_name) == entry_kind::nothing) {
        if (QFileInfo(path).isFile())
            return;
        throw trash_problem(
            QStringLiteral("the picture's file %1 is no longer in the trash").arg(path).toStdString());
    }
    if (exists_or_links(path))
        throw trash_problem(
            QStringLiteral("another file has taken the name %1 meanwhile").arg(path).toStdString());
    store::crash_point("put_back_from_trash before rename");
    if (!rename_no_replace(trash->descriptor(), QFile::encodeName(trashed_name), AT_FDCWD, QFile::encodeName(path)))
        throw trash_problem(
            QStringLiteral("cannot move %1 back out of the trash: %2").arg(path, last_error()).toStdString());
    store::crash_point("put_back_from_trash after rename");
}

void return_to_trash(const QString& path, const QString& trashed_name, const QString& folder)
{
    const std::optional<::folder> trash = trash_if_there(folder);
    if (!trash || trash->kind_of(trashed_name) != entry_kind::nothing)
        return;
    rename_no_replace(AT_FDCWD, QFile::encodeName(path), trash->descriptor(), QFile::encodeName(trashed_name));
}

int empty_old_trash(const QDateTime& now, int days, const QString& folder)
{
    const std::optional<::folder> trash = trash_if_there(folder);
    if (!trash)
        return 0;
    int deleted = 0;
    const QDateTime limit = now.addDays(-days);
    for (const QString& name : trash->file_names()) {
        const QDateTime since = trashed_at(name);
        if (!given_by_the_trash(name) || !since.isValid() || since >= limit)
            continue;
        if (trash->remove_file(name))
            ++deleted;
        else
            std::fprintf(stderr, "kestrova: cannot delete %s from the trash: %s\n", qPrintable(trash->path_of(name)),
                         std::strerror(errno));
    }
    return deleted;
}
