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

// One read through Qt's readers, told the format. set_up adds what the decode asks for (a
// scaled size, a clip) once the header is known. The import (upright) words a failed read
// itself; the displays say that the picture cannot be decoded.
template <class set_up_reader>
picture_decode read_with_reader(const QString& path, picture_format format, const still_wanted& wanted, bool upright,
                                set_up_reader set_up)
{
    forget_reader_message();
    stoppable_file file(path, wanted);
    if (!file.open(QIODevice::ReadOnly))
        return picture_decode::refused(QStringLiteral("the file cannot be read"));
    QImageReader reader;
    choose_format(reader, format);
    reader.setDevice(&file);
    reader.setAutoTransform(upright);
    set_up(reader);
    if (claims_too_much(reader))
        return picture_decode::refused(too_large_problem());
    QImage image = reader.read();
    if (!wanted())
        return picture_decode::stopped();
    if (image.isNull()) {
        const QString problem = reading_problem(reader);
        return picture_decode::refused(upright ? problem : QStringLiteral("it cannot be decoded (%1)").arg(problem));
    }
    return picture_decode::of(std::move(image));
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
    return read_with_reader(path, format, wanted, false, [&](QImageReader& reader) {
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
    });
}

picture_decode reader_region(const QString& path, picture_format format, QRect area, const still_wanted& wanted)
{
    return read_with_reader(path, format, wanted, false, [&](QImageReader& reader) { reader.setClipRect(area); });
}

picture_decode reader_upright(const QString& path, picture_format format, const still_wanted& wanted)
{
    return read_with_reader(path, format, wanted, true, [](QImageReader&) {});
}
