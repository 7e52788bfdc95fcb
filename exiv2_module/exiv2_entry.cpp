/*
 * Offers the module's functions to the program as one constant table, and reads the thumbnail
 * embedded in a file's Exif data.
 */
#include "exiv2_module/exiv2_parts.h"
#include "exiv2_module/exiv2_setup.h"

#include <exiv2/exiv2.hpp>

namespace {

QByteArray exif_thumbnail(const std::string& file)
{
    prepare_exiv2();
    try {
        if (Exiv2::ImageFactory::getType(file) == Exiv2::ImageType::none)
            return {};
        const auto image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(image->exifData()).copy();
        return QByteArray(reinterpret_cast<const char*>(thumbnail.pData_), static_cast<qsizetype>(thumbnail.size_));
    } catch (const std::exception&) {
        // No exception crosses the bridge from here; a failed read gives the same empty result as
        // a picture without a thumbnail.
        return {};
    }
}

constexpr exiv2_bridge bridge{exiv2_bridge_version, exif_thumbnail, read_tags, release_tags, carry_tags, read_fields,
                                without_places, holds_places};

}  // namespace

extern "C" __attribute__((visibility("default"))) const exiv2_bridge* kestrova_exiv2_bridge()
{
    return &bridge;
}
