#include "archive/jpeg_import.h"

#include "archive/import_refusal.h"
#include "archive/picture_metadata.h"
#include "pictures/embedded_thumbnail.h"
#include "pictures/jpeg_decoder.h"
#include "pictures/jpeg_kept_whole.h"
#include "pictures/picture_loading.h"
#include "pictures/upright_decode.h"

#include <QImageReader>

#include <cmath>

namespace {

QImageIOHandler::Transformations turn_of(int orientation)
{
    switch (orientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

QSize in_device_pixels(QSize logical, qreal ratio)
{
    return {static_cast<int>(std::lround(logical.width() * ratio)), static_cast<int>(std::lround(logical.height() * ratio))};
}

bool over_allocation_limit(QSize size)
{
    const double bytes = double(size.width()) * size.height() * 4;
    return bytes > double(QImageReader::allocationLimit()) * 1024 * 1024;
}

// What is said of the source's metadata: all of it is carried as it stands, so a damaged
// part is only noted.
QString metadata_note(const QString& chosen, const jpeg_header& header)
{
    QStringList notes;
    if (!header.exif_readable)
        notes << QStringLiteral("its Exif cannot be read, so it keeps its orientation tag and gets no thumbnail");
    const picture_metadata metadata = picture_metadata::read_from(chosen);
    if (!metadata.problem().isEmpty())
        notes << metadata.problem().section(QStringLiteral("; "), 0, 0).replace(QStringLiteral("the metadata of ") + chosen,
                                                                                 QStringLiteral("it"));
    if (notes.isEmpty())
        return {};
    return QStringLiteral("the metadata of %1 is kept byte for byte as it stood, though %2")
        .arg(chosen, notes.join(QStringLiteral("; ")));
}

}  // namespace

std::optional<prepared_picture> prepare_kept_jpeg(const QString& chosen, const QByteArray& source, QSizeF box,
                                                  qreal ratio, const std::atomic<bool>* stop, QString& loss)
{
    const auto wanted = [stop] { return !(stop && stop->load()); };
    const std::optional<jpeg_header> header = read_jpeg_header(source);
    if (!header)
        return std::nullopt;
    if (over_allocation_limit(header->size))
        throw import_refused(larger_than_limit_reason(),
                             QStringLiteral("cannot read %1 as a picture: %2").arg(chosen, too_large_problem()));
    const QSize upright = upright_size(header->size, header->orientation);

    // One small decode gives both the copy for the box and the thumbnail.
    const QSize fitted = box.isEmpty() ? QSize() : fit_size(upright.width(), upright.height(), box.width(), box.height());
    const QSize thumbnail_needs(embedded_thumbnail_side + 1, embedded_thumbnail_side + 1);
    const QSize needed = in_device_pixels(fitted, ratio).expandedTo(thumbnail_needs);
    jpeg_decode small = decode_jpeg(chosen, orientation_swaps_sides(header->orientation) ? needed.transposed() : needed,
                                    wanted);
    switch (small.outcome) {
    case jpeg_outcome::stopped: throw import_cancelled();
    case jpeg_outcome::too_large:
        throw import_refused(larger_than_limit_reason(),
                             QStringLiteral("cannot read %1 as a picture: %2").arg(chosen, too_large_problem()));
    case jpeg_outcome::decoded: break;
    case jpeg_outcome::outside:
    case jpeg_outcome::not_handled: {
        // A warning on the way: damaged data, said where; the readers decode what there is.
        const int percent = jpeg_damage_percent(source);
        if (percent > 0 || source.size() < 4 || !source.endsWith("\xFF\xD9"))
            loss = damaged_reason(percent);
        return std::nullopt;
    }
    }
    const QImage upright_small = turned_upright(small.image, turn_of(header->orientation));
    small.image = QImage();

    prepared_picture prepared;
    prepared.chosen = chosen;
    if (!box.isEmpty()) {
        if (fitted.isEmpty()) {
            prepared.fitted = fit_decoded(upright_small, box, ratio);
        } else {
            prepared.fitted.image = smoothly_scaled(upright_small, in_device_pixels(fitted, ratio));
            prepared.fitted.image.setDevicePixelRatio(ratio);
        }
    }
    // The thumbnail only of a picture larger than it, as for every stored JPEG.
    const QByteArray thumbnail =
        std::max(upright.width(), upright.height()) > embedded_thumbnail_side ? embedded_thumbnail(upright_small) : QByteArray();
    if (!wanted())
        throw import_cancelled();

    jpeg_kept kept = keep_jpeg_whole(source, *header, thumbnail, wanted);
    switch (kept.outcome) {
    case jpeg_keeping::lossless:
    case jpeg_keeping::encoded_anew: break;
    case jpeg_keeping::stopped: throw import_cancelled();
    case jpeg_keeping::not_taken: return std::nullopt;
    case jpeg_keeping::damaged:
        loss = damaged_reason(kept.damaged_percent);
        return std::nullopt;
    case jpeg_keeping::failed:
        throw std::runtime_error(QStringLiteral("cannot store %1: %2").arg(chosen, kept.problem).toStdString());
    }
    prepared.bytes = std::move(kept.bytes);
    prepared.metadata_problem = metadata_note(chosen, *header);
    return prepared;
}
