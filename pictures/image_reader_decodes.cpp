#include "pictures/image_reader_decodes.h"

#include "pictures/format_decode.h"

#include <QImageReader>

#include <algorithm>

namespace {

void choose_format(QImageReader& reader, picture_format format)
{
    const QByteArray name = reader_format_name(format);
    if (name.isEmpty())
        reader.setDecideFormatFromContent(true);
    else
        reader.setFormat(name);
}

// A header that claims more than the decoders' limit is refused before the reader allocates
// anything: not every plugin keeps the allocation limit (an animated WebP's canvas is made
// whole by libwebp), and a reader that does still reads the file before it refuses.
bool claims_too_much(QImageReader& reader)
{
    const QSize claimed = reader.size();
    return claimed.isValid() && !claimed.isEmpty() && !within_decode_limit(claimed, 4);
}

}  // namespace

stored_size reader_stored_size(const QString& path, picture_format format)
{
    forget_reader_message();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("the file cannot be read")};
    QImageReader reader;
    choose_format(reader, format);
    reader.setDevice(&file);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {{}, reading_problem(reader)};
    forget_reader_message();
    return {size, {}};
}

picture_decode reader_fitted(const QString& path, picture_format format, QSize stored, QSize pixels,
                             const still_wanted& wanted)
{
    forget_reader_message();
    stoppable_file file(path, wanted);
    if (!file.open(QIODevice::ReadOnly))
        return picture_decode::refused(QStringLiteral("the file cannot be read"));
    QImageReader reader;
    choose_format(reader, format);
    reader.setDevice(&file);
    reader.setAutoTransform(false);
    // Below a factor of 2 Qt's JPEG decoder decodes at full size and its own scaler is slower
    // than QImage's, so only ask a reader for real reductions. A reader that scales a palette
    // picture itself scales it in its few colours, so those are read whole and scaled after.
    const bool reduces = stored.width() / std::max(1, pixels.width()) >= 2 &&
                         stored.height() / std::max(1, pixels.height()) >= 2;
    const QImage::Format stored_format = reader.imageFormat();
    const bool few_colours = stored_format == QImage::Format_Mono || stored_format == QImage::Format_MonoLSB ||
                             stored_format == QImage::Format_Indexed8;
    if (reduces && !few_colours && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(pixels);
    if (claims_too_much(reader))
        return picture_decode::refused(too_large_problem());
    QImage image = reader.read();
    if (!wanted())
        return picture_decode::stopped();
    if (image.isNull())
        return picture_decode::refused(QStringLiteral("it cannot be decoded (%1)").arg(reading_problem(reader)));
    return picture_decode::of(std::move(image));
}

picture_decode reader_region(const QString& path, picture_format format, QRect area, const still_wanted& wanted)
{
    stoppable_file file(path, wanted);
    if (!file.open(QIODevice::ReadOnly))
        return picture_decode::refused(QStringLiteral("the file cannot be read"));
    forget_reader_message();
    QImageReader reader;
    choose_format(reader, format);
    reader.setDevice(&file);
    reader.setAutoTransform(false);
    reader.setClipRect(area);
    if (claims_too_much(reader))
        return picture_decode::refused(too_large_problem());
    QImage part = reader.read();
    if (!wanted())
        return picture_decode::stopped();
    if (part.isNull())
        return picture_decode::refused(QStringLiteral("it cannot be decoded (%1)").arg(reading_problem(reader)));
    return picture_decode::of(std::move(part));
}

picture_decode reader_upright(const QString& path, picture_format format, const still_wanted& wanted)
{
    stoppable_file file(path, wanted);
    if (!file.open(QIODevice::ReadOnly))
        return picture_decode::refused(QStringLiteral("the file cannot be read"));
    forget_reader_message();
    QImageReader reader;
    choose_format(reader, format);
    reader.setDevice(&file);
    reader.setAutoTransform(true);
    if (claims_too_much(reader))
        return picture_decode::refused(too_large_problem());
    QImage image = reader.read();
    if (!wanted())
        return picture_decode::stopped();
    if (image.isNull())
        return picture_decode::refused(reading_problem(reader));
    return picture_decode::of(std::move(image));
}
