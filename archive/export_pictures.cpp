/*
 * Prepares one picture for an export, either as its stored bytes or scaled down and encoded again
 * as JPEG, together with a small album thumbnail. prepare_exported picks the path by long_side,
 * and both paths fill the same exported_picture. A result ends in one of three ways: bytes ready,
 * a problem in words, or stopped because wanted said no. Helpers signal the last two differently,
 * so each caller checks for a problem and for a stop separately.
 */
#include "archive/export_pictures.h"

#include "pictures/exif_thumbnail.h"
#include "pictures/embedded_thumbnail.h"
#include "pictures/exiv2_module.h"
#include "pictures/jpeg_encoder.h"
#include "pictures/picture_loading.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace {

// 32-bit RGB as the encoder takes it: transparency over white, no texts, no colour space.
QImage for_encoder(const QImage& picture)
{
    if (jpeg_encoder_takes(picture))
        return picture;
    QImage plain(picture.size(), QImage::Format_RGB32);
    // RGB32 has no transparency and a new QImage starts with undefined pixels, so white has to be
    // there before the picture is drawn over it.
    plain.fill(Qt::white);
    QPainter painter(&plain);
    painter.drawImage(0, 0, picture);
    return plain;
}

// Empty bytes have two meanings: with problem set the encoding failed, and with problem untouched
// it ended without a result or an error, which fitted takes as a stop.
QByteArray encoded(const QImage& picture, int quality, const std::function<bool()>& wanted, QString& problem)
{
    jpeg_encoding jpeg = encode_jpeg(for_encoder(picture), quality, wanted);
    if (jpeg.outcome == jpeg_encode_outcome::failed)
        problem = QStringLiteral("it cannot be encoded (%1)").arg(jpeg.problem);
    return jpeg.outcome == jpeg_encode_outcome::encoded ? jpeg.bytes : QByteArray();
}

// The box that gives the fit size_for_sending gives (a box of the fitted size itself can give
// a pixel less on the other side); a picture within it keeps its own size.
QSizeF box_for_sending(QSize stored, int long_side)
{
    // For a long side of 1000, an 800x600 picture gets an 800x600 box and a 4000x3000 one gets
    // 1000x1000. An unknown size also gets the square box.
    if (stored.isValid() && std::max(stored.width(), stored.height()) <= long_side)
        return QSizeF(stored);
    return QSizeF(long_side, long_side);
}

QSize thumbnail_size_of(QSize size)
{
    return size_for_sending(size, album_thumbnail_side);
}

// The album's thumbnail from a decoded picture.
void thumbnail_from(const QImage& picture, exported_picture& out, const std::function<bool()>& wanted)
{
    const QImage small = smoothly_scaled(picture, thumbnail_size_of(picture.size()));
    // The problem stays local: a thumbnail that cannot be encoded is left empty and does not fail
    // the picture itself.
    QString problem;
    out.thumbnail = encoded(small, 85, wanted, problem);
    out.thumbnail_size = small.size();
}

// The thumbnail an import keeps in a stored JPEG's Exif, when it shows the whole picture at
// the picture's shape: reading it costs a few kilobytes instead of a decode.
bool thumbnail_from_exif(const QString& path, QSize stored, exported_picture& out)
{
    const QByteArray bytes = exif_thumbnail(path);
    if (bytes.isEmpty())
        return false;
    QImage small;
    // A camera's own may be a few dozen pixels: only one of an import's size serves.
    if (!small.loadFromData(bytes, "JPEG") || std::max(small.width(), small.height()) < embedded_thumbnail_side)
        return false;
    // Shapes may differ by 2 percent, which allows for rounding in a small image. A 3000x2000
    // picture has the ratio 1.5, so 0.03 is allowed; a 4:3 thumbnail is off by about 0.17 and is
    // refused, as it would be cropped or have bars.
    const double own = double(stored.width()) / stored.height();
    const double its = double(small.width()) / small.height();
    if (std::abs(own - its) > 0.02 * own)
        return false;
    out.thumbnail = bytes;
    out.thumbnail_size = small.size();
    return true;
}

// Callers must test problem, not the bytes, and give up when it is set; going on with the original
// bytes would send the places the person asked to leave out.
QByteArray places_left_out(const QByteArray& bytes, QString& problem)
{
    const exiv2_bridge* exiv2 = loaded_exiv2();
    if (!exiv2) {
        problem = QStringLiteral("where it was taken cannot be removed (%1)").arg(exiv2_module_problem());
        return {};
    }
    QString failure;
    QByteArray without = exiv2->without_places(bytes, failure);
    if (!failure.isEmpty())
        problem = QStringLiteral("where it was taken cannot be removed (%1)").arg(failure);
    return without;
}

void as_stored(const QString& path, const export_options& options, exported_picture& out,
               const std::function<bool()>& wanted)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        out.problem = QStringLiteral("the file does not exist");
        return;
    }
    // Only the size is asked for here, which rejects a file that is not a picture before all of it
    // is read into memory.
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (!info.isFile() || !stored.isValid() || stored.isEmpty()) {
        out.problem = info.isFile() ? QStringLiteral("it is not a picture that can be read") : QStringLiteral("it is not a regular file");
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.problem = QStringLiteral("the file cannot be read (%1)").arg(file.errorString());
        return;
    }
    out.bytes = file.readAll();
    // readAll returns whatever it got before an error, so a partly read file shows up only in
    // error().
    if (file.error() != QFileDevice::NoError) {
        out.problem = QStringLiteral("the file cannot be read (%1)").arg(file.errorString());
        return;
    }
    if (options.leave_out_places) {
        out.bytes = places_left_out(out.bytes, out.problem);
        if (!out.problem.isEmpty())
            return;
    }
    if (thumbnail_from_exif(path, stored, out))
        return;
    // The costly way, taken only when the Exif thumbnail does not serve. An empty optional means
    // the load was stopped, while a load that failed comes back with its problem.
    const std::optional<shown_picture> small = load_fitted_unless_stopped(path, box_for_sending(stored, album_thumbnail_side), 1.0, wanted);
    if (!small) {
        out.stopped = true;
        return;
    }
    if (!small->ok()) {
        out.problem = small->problem;
        return;
    }
    QString problem;
    out.thumbnail = encoded(small->image, 85, wanted, problem);
    out.thumbnail_size = small->image.size();
}

// The metadata of the stored picture carried into the new JPEG, as an import carries it.
QByteArray with_metadata(const QString& path, const QByteArray& jpeg, const QImage& picture)
{
    // Metadata is an extra here: without the module, or when no tags can be read, the new JPEG
    // goes out as it was encoded.
    const exiv2_bridge* exiv2 = loaded_exiv2();
    if (!exiv2)
        return jpeg;
    const exiv2_read read = exiv2->read_tags(QFile::encodeName(path).toStdString());
    if (!read.tags)
        return jpeg;
    QString failure;
    QByteArray carried = exiv2->carry_tags(read.tags, jpeg, picture.width(), picture.height(), read.colour_profile,
                                           embedded_thumbnail(picture), failure);
    // The tags belong to this function once read_tags returns them, so they are released after
    // their last use; an early return added above this line would have to release them too.
    exiv2->release_tags(read.tags);
    return carried;
}

// The steps depend on their order: load to size, encode, carry the metadata over, remove the
// places, then make the thumbnail from the picture already scaled instead of loading the file
// again.
void fitted(const QString& path, const export_options& options, exported_picture& out,
            const std::function<bool()>& wanted)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    const std::optional<shown_picture> picture =
        load_fitted_unless_stopped(path, box_for_sending(stored, options.long_side), 1.0, wanted);
    if (!picture) {
        out.stopped = true;
        return;
    }
    if (!picture->ok()) {
        out.problem = picture->problem;
        return;
    }
    QImage image = picture->image;
    // QPainter draws an image at its size divided by this ratio, so a ratio of 2 would fill only a
    // quarter of the canvas in for_encoder.
    image.setDevicePixelRatio(1.0);
    out.bytes = encoded(image, export_jpeg_quality, wanted, out.problem);
    if (out.bytes.isEmpty()) {
        // No bytes and no problem means the encoding was stopped, not that it failed.
        out.stopped = out.problem.isEmpty();
        return;
    }
    out.bytes = with_metadata(path, out.bytes, image);
    if (options.leave_out_places) {
        // Has to follow with_metadata, since the carried tags can bring the places back into a
        // JPEG that had none.
        out.bytes = places_left_out(out.bytes, out.problem);
        if (!out.problem.isEmpty())
            return;
    }
    thumbnail_from(image, out, wanted);
}

}  // namespace

// Never enlarges: a picture whose longer side already fits keeps its size. Otherwise both sides
// are at least 1, so a very thin picture, say 10000x2 fitted to 1000, does not end up with a
// height of 0.
QSize size_for_sending(QSize stored, int long_side)
{
    if (std::max(stored.width(), stored.height()) <= long_side)
        return stored;
    const QSize size = fit_size(stored.width(), stored.height(), long_side, long_side);
    return size.expandedTo(QSize(1, 1));
}

exported_picture prepare_exported(const QString& stored_path, const export_options& options,
                                  const std::function<bool()>& wanted)
{
    exported_picture out;
    // A long side of 0 or less means no fitting, and the file goes out in its stored format.
    if (options.long_side > 0)
        fitted(stored_path, options, out, wanted);
    else
        as_stored(stored_path, options, out, wanted);
    // A stop while the thumbnail is being encoded leaves only an empty thumbnail behind, so wanted
    // is asked once more to mark the whole result as stopped.
    if (!wanted())
        out.stopped = true;
    return out;
}
