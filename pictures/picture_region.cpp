/*
 * Reads a picture's stored size, or decodes one part of it to an exact pixel size, through the
 * decoder its first bytes choose. Both region loaders run the same decode and differ in whether it
 * can be stopped.
 */
#include "pictures/picture_region.h"

#include "pictures/picture_decoders.h"

QSize stored_picture_size(const QString& path)
{
    const picture_format format = format_of_file(path);
    const stored_size stored = decoder_for(format).read_size(path, format);
    // A default QSize is -1 x -1, so isEmpty() is true for it.
    return stored.ok() ? stored.size : QSize();
}

std::optional<decoded_region> load_region_unless_stopped(const QString& path, QRect area, QSize pixels,
                                                         const still_wanted& wanted)
{
    // Checked before the file is opened, so an empty request is refused even for a missing file.
    if (area.isEmpty() || pixels.isEmpty())
        return decoded_region{QImage(), QStringLiteral("there is no part of the picture to show")};
    const picture_format format = format_of_file(path);
    const picture_decode part = decoder_for(format).region(path, format, area, pixels, wanted);
    switch (part.end) {
    case picture_decode::ending::stopped: return std::nullopt;
    case picture_decode::ending::refused: return decoded_region{QImage(), part.problem};
    case picture_decode::ending::decoded: break;
    }
    return decoded_region{smoothly_scaled(part.image, pixels), {}};
}

decoded_region load_region(const QString& path, QRect area, QSize pixels)
{
    return *load_region_unless_stopped(path, area, pixels, [] { return true; });
}
