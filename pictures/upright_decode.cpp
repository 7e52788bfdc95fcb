/*
 * Chooses a decoder by the file's format and folds its three endings into an optional: nothing
 * when stopped, the problem with a null image when refused, the image otherwise.
 */
#include "pictures/upright_decode.h"

#include "pictures/picture_decoders.h"

std::optional<upright_picture> decode_upright(const QString& path, const still_wanted& wanted)
{
    const picture_format format = format_of_file(path);
    picture_decode decoded = decoder_for(format).upright(path, format, wanted);
    switch (decoded.end) {
    case picture_decode::ending::stopped: return std::nullopt;
    case picture_decode::ending::refused: return upright_picture{QImage(), decoded.problem};
    case picture_decode::ending::decoded: break;
    }
    return upright_picture{std::move(decoded.image), {}};
}
