/*
 * Moves picture files into a trash folder inside the images folder and back, and deletes old ones.
 * Both directions use a rename that never replaces a file, so a taken name makes the move fail
 * instead of losing something. trash_name_for puts a time stamp at the front of the name, which
 * trashed_at reads back and empty_old_trash uses to tell the age. move_to_trash reports its result
 * as a value, put_back_from_trash throws trash_problem, and return_to_trash says nothing, so its
 * caller has to notice a failure by other means.
 */
#include "archive/trash.h"

#include "store/crash_point.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fifteen characters, such as 20240305-140709; trashed_at cuts off just as many.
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
    // Canonical paths make different spellings and linked folders compare equal. A missing folder
    // gives an empty path, which must not match another empty one.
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
    // lstat also finds a link whose target is gone, which exists() would miss.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Closes a descriptor when the scope ends, however it ends.
struct descriptor {
    int fd;
    ~descriptor() { ::close(fd); }
};

// The SHA-256 in hex of what the descriptor reads from its start; nothing on a read error.
std::optional<QByteArray> sha256_of(int fd)
{
    QFile file;
    // Reads from the start wherever the descriptor stood. The QFile leaves it open, as its owner
    // closes it.
    if (::lseek(fd, 0, SEEK_SET) != 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

// What a file found where a regular one should be is, in words.
QString kind_of(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

// Whether the bytes found are those expected, as far as the expectation goes.
bool matches(const trashed_bytes& found, const trashed_bytes& expected)
{
    // A missing size or an empty hash is not compared, so an empty expectation accepts any bytes.
    return (!expected.size || found.size == expected.size) && (expected.sha256.isEmpty() || found.sha256 == expected.sha256);
}

}  // namespace

QString trash_name_for(const QString& path, const QDateTime& when)
{
    const quint32 token = QRandomGenerator::global()->generate();
    // The token is padded to eight hex digits, so the prefix has 15 + 1 + 8 + 1 = 25 characters
    // and leaves 230 bytes for the file's own name.
    const QString prefix = QStringLiteral("%1-%2-").arg(when.toString(stamp_format)).arg(token, 8, 16, QLatin1Char('0'));
    // A name near the file system's limit of 255 bytes keeps its end, where its type is.
    QString name = QFileInfo(path).fileName();
    // Measured in encoded bytes, since one character may take several.
    while (!name.isEmpty() && QFile::encodeName(prefix + name).size() > 255)
        name.remove(0, 1);
    return prefix + name;
}

QDateTime trashed_at(const QString& trashed_name)
{
    // A name that does not begin with a stamp gives an invalid time, which empty_old_trash tests
    // for.
    return QDateTime::fromString(trashed_name.left(stamp_format.size()), stamp_format);
}

trash_move move_to_trash(const QString& path, const QString& trashed_name, const QString& folder)
{
    const QFileInfo file(path);
    // exists() follows links and is false for a broken one; asking isSymLink() too lets such a
    // link be reported as outside, not as gone.
    if (!file.exists() && !file.isSymLink())
        return {trash_move::outcome::already_gone, QStringLiteral("the file is already gone")};
    if (file.isSymLink() || !file.isFile() || !lies_directly_in(file, folder))
        return {trash_move::outcome::outside, QStringLiteral("it lies outside the images folder, so it is left alone")};
    const QString trash = folder + u'/' + trash_folder_name;
    // EEXIST is accepted because another process may have made the folder since the check.
    if (!QFileInfo(trash).isDir() && ::mkdir(QFile::encodeName(trash).constData(), 0700) != 0 && errno != EEXIST)
        return {trash_move::outcome::refused, QStringLiteral("cannot make the trash folder %1: %2").arg(trash, last_error())};
    store::crash_point("move_to_trash before rename");
    // The trash lies inside the folder, so this is normally a rename within one file system and
    // copies no bytes.
    if (!rename_no_replace(path, trash_path(folder, trashed_name)))
        return {trash_move::outcome::refused, QStringLiteral("cannot move it into the trash: %1").arg(last_error())};
    store::crash_point("move_to_trash after rename");
    return {trash_move::outcome::moved, QString()};
}

std::optional<trashed_bytes> bytes_of_file(const QString& path)
{
    // O_NOFOLLOW refuses a link at the path, and O_NONBLOCK keeps the open from waiting on a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const descriptor open_file{fd};
    struct stat info {};
    // Asked of the open descriptor, so the answer is about the very file that is then hashed.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::optional<QByteArray> sha256 = sha256_of(fd);
    if (!sha256)
        return std::nullopt;
    return trashed_bytes{qint64(info.st_size), *sha256};
}

void put_back_from_trash(const QString& path, const QString& trashed_name, const QString& folder)
{
    // Nothing is expected of the bytes, so neither size nor hash is checked.
    put_back_from_trash(path, trashed_name, trashed_bytes{}, folder);
}

void put_back_from_trash(const QString& path, const QString& trashed_name, const trashed_bytes& expected, const QString& folder)
{
    const QString trashed = trash_path(folder, trashed_name);
    // Throws each time, so a check that calls it ends the function.
    const auto refuse = [&](const QString& what) {
        throw trash_problem(QStringLiteral("the picture's file %1 %2").arg(path, what).toStdString());
    };
    struct stat found {};
    if (::lstat(QFile::encodeName(trashed).constData(), &found) != 0) {
        struct stat stayed {};
        if (::lstat(QFile::encodeName(path).constData(), &stayed) == 0 && S_ISREG(stayed.st_mode)) {
            // Nothing in the trash but a regular file at path counts as already put back, so a
            // call repeated after the move does no harm. Bytes that can be read have to match what
            // is expected; a file that cannot be read is accepted.
            const std::optional<trashed_bytes> there = bytes_of_file(path);
            if (!there || matches(*there, expected))
                return;
        }
        refuse(QStringLiteral("is no longer in the trash"));
    }
    if (!S_ISREG(found.st_mode))
        refuse(QStringLiteral("in the trash is now %1").arg(kind_of(found.st_mode)));
    // Gives a clear message early; the rename below is what really keeps another file from being
    // replaced.
    if (exists_or_links(path))
        throw trash_problem(
            QStringLiteral("another file has taken the name %1 meanwhile").arg(path).toStdString());
    // The bytes are read from the file that then moves: one opened without following a link,
    // and checked after the move to be the very file that was read.
    const int fd = ::open(QFile::encodeName(trashed).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        refuse(QStringLiteral("in the trash cannot be read: %1").arg(last_error()));
    const descriptor open_file{fd};
    struct stat read {};
    if (::fstat(fd, &read) != 0 || !S_ISREG(read.st_mode))
        refuse(QStringLiteral("in the trash is now %1").arg(kind_of(read.st_mode)));
    // The size is compared first, as it costs nothing, while the hash reads the whole file.
    if (expected.size && qint64(read.st_size) != *expected.size)
        refuse(QStringLiteral("in the trash holds other bytes: %1 bytes instead of %2").arg(qint64(read.st_size)).arg(*expected.size));
    if (!expected.sha256.isEmpty() && sha256_of(fd) != expected.sha256)
        refuse(QStringLiteral("in the trash holds other bytes than it was given"));
    store::crash_point("put_back_from_trash before rename");
    if (!rename_no_replace(trashed, path))
        throw trash_problem(
            QStringLiteral("cannot move %1 back out of the trash: %2").arg(path, last_error()).toStdString());
    struct stat moved {};
    // Device and inode number together identify a file, so this tells whether the name in the
    // trash still meant the checked file when it was moved.
    if (::lstat(QFile::encodeName(path).constData(), &moved) != 0 || moved.st_dev != read.st_dev || moved.st_ino != read.st_ino) {
        // What was moved by mistake goes back under its trash name; the error is thrown whether or
        // not that works.
        rename_no_replace(path, trashed);
        refuse(QStringLiteral("was changed in the trash while it was being put back"));
    }
    store::crash_point("put_back_from_trash after rename");
}

void return_to_trash(const QString& path, const QString& trashed_name, const QString& folder)
{
    // A file already under that name is left there, and path is not touched either.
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
    // With now at 31 March 12:00 and 30 days the limit is 1 March 12:00: a file stamped one second
    // earlier is deleted, one stamped exactly then stays.
    const QDateTime limit = now.addDays(-days);
    // Folders inside the trash are not listed and so stay.
    for (const QFileInfo& file : trash.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QDateTime since = trashed_at(file.fileName());
        // Without a stamp in the name, the time of the last change to the file's metadata stands
        // in for it.
        if (!since.isValid())
            since = file.metadataChangeTime();
        if (since >= limit)
            continue;
        // A file that cannot be deleted is reported and not counted, and the rest are still tried.
        if (QFile::remove(file.filePath()))
            ++deleted;
        else
            std::fprintf(stderr, "kestrova: cannot delete %s from the trash\n", qPrintable(file.filePath()));
    }
    return deleted;
}
