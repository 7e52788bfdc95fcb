/*
 * Copies pictures into a folder, sweeps up unfinished copies and deletes files. An import decodes
 * the chosen file, encodes it in memory, then tries names until one is free or already holds the
 * same bytes; a free one goes through write_new_file. Failures leave through fail() as
 * std::runtime_error. delete_unlisted_picture does not count uses itself, so its caller has to ask
 * occurrences first.
 */
#include "editor/picture_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

#include <unistd.h>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

bool lies_directly_in(const QFileInfo& file, const QString& folder)
{
    // canonicalFilePath is empty for a folder that does not exist, and the test for that keeps two
    // empty paths from counting as equal. The file's side resolves the directory it stands in, not
    // a link's target, so callers test isSymLink themselves.
    const QString folder_path = QFileInfo(folder).canonicalFilePath();
    return !folder_path.isEmpty() && file.absoluteDir().canonicalPath() == folder_path;
}

QString stored_path(const QString& folder, const QString& name)
{
    return folder + u'/' + name;
}

QString name_without_separator(QString name)
{
    while (name.contains(QStringLiteral(", ")))
        name.replace(QStringLiteral(", "), QStringLiteral("_"));
    return name;
}

QByteArray encode(const QImage& picture, const QByteArray& format, const QString& name)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        fail(QStringLiteral("cannot encode %1 as %2: %3").arg(name, QString::fromLatin1(format), writer.errorString()));
    return bytes;
}

bool holds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == bytes;
}

// Writes under a temporary name in the same folder and renames into place without replacing
// anything, so the new name only ever holds a whole picture. A temporary file that an
// interrupted import leaves behind is swept away at the next start.
void write_new_file(const QString& folder, const QString& path, const QByteArray& bytes)
{
    QTemporaryFile file(folder + u'/' + interrupted_import_prefix + QStringLiteral("XXXXXX"));
    // flush hands Qt's buffer to the system and fdatasync waits for the disk, so that the rename
    // cannot outlive a crash that loses the content.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() || ::fdatasync(file.handle()) != 0)
        fail(QStringLiteral("cannot save %1: %2").arg(path, file.errorString()));
    if (!file.rename(path))
        fail(QStringLiteral("cannot save %1: %2").arg(path, file.errorString()));
    // Until here the object deletes its file when fail() throws; left on after the rename, it
    // would delete the finished picture.
    file.setAutoRemove(false);
}

}  // namespace

imported_picture import_picture(const QString& chosen, const QString& folder)
{
    const QString base = chosen.section(u'/', -1);
    if (base.isEmpty())
        fail(QStringLiteral("%1 names no file").arg(chosen));
    const QFileInfo chosen_info(chosen);
    if (!chosen_info.isFile())
        fail(QStringLiteral("%1 is not a file").arg(chosen));

    QImageReader reader(chosen);
    // The stored copy carries no orientation tag, so turn the pixels upright while decoding.
    reader.setAutoTransform(true);

    // Such a file can stay where it is, so a look at its format and size is enough and the
    // returned picture is null. A link, or a name with ", ", goes on to be copied.
    if (lies_directly_in(chosen_info, folder) && !chosen_info.isSymLink() && !base.contains(QStringLiteral(", "))) {
        if (!reader.canRead() || !reader.size().isValid())
            fail(QStringLiteral("cannot read %1 as a picture: %2").arg(chosen, reader.errorString()));
        return {stored_path(folder, base), QImage()};
    }

    const QImage picture = reader.read();
    if (picture.isNull())
        fail(QStringLiteral("cannot read %1 as a picture: %2").arg(chosen, reader.errorString()));

    const QString name = name_without_separator(base);
    const QFileInfo name_info(name);
    const QByteArray format = name_info.suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        fail(QStringLiteral("cannot save a picture in the format of %1").arg(name));
    const QByteArray bytes = encode(picture, format, name);

    const QString stem = name_info.completeBaseName();
    // The suffix keeps its case: a taken "Lake.JPG" leads to "Lake_1.JPG", although the format was
    // looked up as "jpg".
    const QString suffix = name_info.suffix();
    for (int n = 0; n < 100000; ++n) {
        const QString candidate = n == 0 ? name : QStringLiteral("%1_%2.%3").arg(stem).arg(n).arg(suffix);
        const QString path = stored_path(folder, candidate);
        const QFileInfo existing(path);
        // exists() follows links and is false for a dangling one, so isSymLink keeps such a name
        // from passing as free.
        if (!existing.exists() && !existing.isSymLink()) {
            write_new_file(folder, path, bytes);
            return {path, picture};
        }
        // The comparison is with the newly encoded bytes, not with those of the chosen file.
        if (existing.isFile() && holds(path, bytes))
            return {path, picture};
    }
    fail(QStringLiteral("no free name for %1 in %2").arg(name, folder));
}

void remove_interrupted_imports(const QString& folder)
{
    QDir images(folder);
    // The prefix begins with a dot, so without QDir::Hidden these files would not be listed.
    const QStringList leftovers = images.entryList({interrupted_import_prefix + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers)
        images.remove(name);
}

int occurrences(const QString& joined, const QString& path)
{
    // An empty path would match without moving the search forward, and the loop below would not
    // end.
    if (path.isEmpty())
        return 2;
    int count = 0;
    for (qsizetype at = joined.indexOf(path); at >= 0; at = joined.indexOf(path, at + path.size()))
        ++count;
    return count;
}

QString delete_unlisted_picture(const QString& path, const QString& folder)
{
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return QStringLiteral("the file is already gone");
    if (file.isSymLink() || !file.isFile() || !lies_directly_in(file, folder))
        return QStringLiteral("it lies outside the images folder, so it is left alone");
    QFile picture(path);
    if (!picture.remove())
        fail(QStringLiteral("cannot delete %1: %2").arg(path, picture.errorString()));
    return {};
}
