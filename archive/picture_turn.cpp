/*
 * Turns a picture's bytes by a quarter and swaps the turned file for the stored one. The first
 * bytes choose the route: a JPEG goes through keep_jpeg_whole, while PNG, TIFF and lossless WebP
 * are decoded, rotated and encoded again. turn_stored_picture leaves the old file in the trash
 * under a name its caller chose; undo and redo then pass that file and its ".turned" twin through
 * the stored path. Each of these three holds the removal lock during its moves and, when the
 * second step fails, tries to bring back the file it moved aside.
 */
#include "archive/picture_turn.h"

#include "archive/import_refusal.h"
#include "archive/picture_import.h"
#include "archive/removal_lock.h"
#include "archive/trash.h"
#include "pictures/embedded_thumbnail.h"
#include "pictures/jpeg_kept_whole.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <sys/stat.h>

namespace {

[[noreturn]] void refuse(const QString& words)
{
    throw turn_refused(words, QStringLiteral("the picture cannot be turned: %1").arg(words).toStdString());
}

// The thumbnail of the turned picture, from a copy decoded at an eighth of its size or so.
QByteArray turned_thumbnail(const QByteArray& jpeg, QSize stored, quarter_turn turn)
{
    // A picture no larger than a thumbnail gets none; the empty result is passed on as it is.
    if (std::max(stored.width(), stored.height()) <= embedded_thumbnail_side)
        return {};
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    const int side = embedded_thumbnail_side * 4;
    // A very long, thin picture could scale to a side of zero, so each side is kept at one pixel
    // or more.
    reader.setScaledSize(stored.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage small = reader.read();
    // A failed decode costs the thumbnail, not the turn.
    if (small.isNull())
        return {};
    return embedded_thumbnail(small.transformed(QTransform().rotate(turn == quarter_turn::right ? 90 : -90)));
}

QByteArray turned_jpeg(const QByteArray& bytes, quarter_turn turn)
{
    std::optional<jpeg_header> header = read_jpeg_header(bytes);
    if (!header)
        refuse(QStringLiteral("damaged"));
    // The tag is overwritten just below to ask for the turn, so an orientation already there would
    // be lost.
    if (header->orientation != 1)
        refuse(QStringLiteral("it is turned by its orientation tag"));
    // In Exif, 6 means a quarter to the right and 8 a quarter to the left. The value is set in the
    // parsed header, not in the bytes.
    header->orientation = turn == quarter_turn::right ? 6 : 8;
    const jpeg_kept kept =
        keep_jpeg_whole(bytes, *header, turned_thumbnail(bytes, header->size, turn), [] { return true; }, true);
    // refuse never returns, so no case runs on into the next.
    switch (kept.outcome) {
    case jpeg_keeping::lossless: return kept.bytes;
    case jpeg_keeping::not_taken: refuse(QStringLiteral("its sides are not whole blocks, so a turn would lose detail"));
    case jpeg_keeping::damaged: refuse(damaged_reason(kept.damaged_percent));
    default: refuse(kept.problem.isEmpty() ? QStringLiteral("the library refused") : kept.problem);
    }
}

QByteArray turned_lossless(const QByteArray& bytes, const QByteArray& format, quarter_turn turn)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, format);
    reader.setAutoTransform(false);
    const QImage picture = reader.read();
    if (picture.isNull())
        refuse(QStringLiteral("damaged"));
    // Qt's y axis points down, so a positive angle turns to the right.
    QImage turned = picture.transformed(QTransform().rotate(turn == quarter_turn::right ? 90 : -90));
    // Texts and colour space are set again by hand, so they do not depend on what transformed()
    // carries over.
    for (const QString& key : picture.textKeys())
        turned.setText(key, picture.text(key));
    turned.setColorSpace(picture.colorSpace());
    // The densities swap with the sides: 3000 dots per metre across and 6000 down become 6000
    // across and 3000 down.
    turned.setDotsPerMeterX(picture.dotsPerMeterY());
    turned.setDotsPerMeterY(picture.dotsPerMeterX());
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // WebP's writer is lossless at 100; the others are lossless whatever they are given.
    writer.setQuality(100);
    if (!writer.write(turned))
        refuse(QStringLiteral("it cannot be written again (%1)").arg(writer.errorString()));
    return out;
}

}  // namespace

QByteArray turned_picture_bytes(const QByteArray& bytes, quarter_turn turn)
{
    // The bytes decide, not the file's name. The minimum is needed because first() must not be
    // asked for more bytes than there are.
    switch (kind_by_first_bytes(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), first_bytes_needed)))) {
    case first_bytes_kind::jpeg: return turned_jpeg(bytes, turn);
    case first_bytes_kind::png: return turned_lossless(bytes, "png", turn);
    case first_bytes_kind::tiff: return turned_lossless(bytes, "tiff", turn);
    case first_bytes_kind::webp_lossless: return turned_lossless(bytes, "webp", turn);
    case first_bytes_kind::unknown: refuse(QStringLiteral("not a picture this program can turn"));
    default: refuse(QStringLiteral("it is stored as its own bytes, which are not written again"));
    }
}

QString turned_trash_name(const QString& trashed_name)
{
    // Derived from the old file's trash name, so undo and redo need to be given only that one
    // name.
    return trashed_name + QStringLiteral(".turned");
}

void turn_stored_picture(const QString& path, quarter_turn turn, const QString& trashed_name, const QString& folder)
{
    // lstat does not follow a link, so a link at path is refused rather than its target turned.
    struct stat seen {};
    if (::lstat(QFile::encodeName(path).constData(), &seen) != 0 || !S_ISREG(seen.st_mode))
        throw std::runtime_error(QStringLiteral("cannot turn %1: it is not a picture file in the archive").arg(path).toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot turn %1: %2").arg(path, file.errorString()).toStdString());
    // Done before the lock and before any move: a refused turn leaves the file where it was, and
    // the slow decoding keeps nobody waiting for the lock.
    const QByteArray turned = turned_picture_bytes(file.readAll(), turn);
    file.close();
    const removal_lock lock(folder);
    const trash_move moved = move_to_trash(path, trashed_name, folder);
    if (moved.result != trash_move::outcome::moved)
        throw std::runtime_error(QStringLiteral("cannot turn %1: %2").arg(path, moved.why).toStdString());
    try {
        if (!write_new_picture_file(folder, path, turned))
            throw std::runtime_error(QStringLiteral("cannot turn %1: its name was taken meanwhile").arg(path).toStdString());
    } catch (...) {
        // If this throws as well, its error reaches the caller in place of the first one.
        put_back_from_trash(path, trashed_name, folder);
        throw;
    }
}

void take_turn_back(const QString& path, const QString& trashed_name, const QString& folder)
{
    const removal_lock lock(folder);
    // The turned file has to leave first, because put_back_from_trash does not replace a file at
    // path.
    const trash_move moved = move_to_trash(path, turned_trash_name(trashed_name), folder);
    if (moved.result != trash_move::outcome::moved)
        throw trash_problem(QStringLiteral("the turned %1 cannot be moved aside: %2").arg(path, moved.why).toStdString());
    try {
        put_back_from_trash(path, trashed_name, folder);
    } catch (...) {
        put_back_from_trash(path, turned_trash_name(trashed_name), folder);
        throw;
    }
}

void make_turn_again(const QString& path, const QString& trashed_name, const QString& folder)
{
    const removal_lock lock(folder);
    // This reports no failure. If the old file is still at path, the next step finds the name
    // taken and throws; the handler's call then finds nothing in the trash but a regular file at
    // path, and returns quietly.
    return_to_trash(path, trashed_name, folder);
    try {
        put_back_from_trash(path, turned_trash_name(trashed_name), folder);
    } catch (...) {
        put_back_from_trash(path, trashed_name, folder);
        throw;
    }
}
