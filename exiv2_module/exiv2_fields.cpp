/*
 * Looks up the asked Exif and XMP keys in a picture file and returns their values with the pixel
 * size. Errors that Exiv2 throws end up in outcome.failure and those it logs in outcome.errors, so
 * the caller gets a result either way.
 */
#include "exiv2_module/exiv2_parts.h"
#include "exiv2_module/exiv2_setup.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>

namespace {

template <class Data, class Key>
void add_value(exiv2_fields& fields, const Data& data, const std::string& key, const exiv2_fields_asked& asked)
{
    const auto found = data.findKey(Key(key));
    // An absent key adds no entry, so values can be shorter than the list of keys and has to be
    // matched by key, not by position.
    if (found == data.end())
        return;
    exiv2_value value;
    value.key = key;
    // A huge value is cut here, before it crosses to the program.
    value.text = found->toString().substr(0, asked.text_bytes);
    value.count = found->count();
    // With 3 fractions asked and a count of 1, one is read; count still tells the full number.
    for (long i = 0; i < std::min(value.count, asked.fractions); ++i)
        value.fractions.push_back(found->toRational(i));
    fields.values.push_back(std::move(value));
}

}  // namespace

exiv2_fields read_fields(const std::string& file, const exiv2_fields_asked& asked)
{
    prepare_exiv2();
    exiv2_fields fields;
    try {
        if (Exiv2::ImageFactory::getType(file) != Exiv2::ImageType::none) {
            fields.outcome.recognised = true;
            const auto image = Exiv2::ImageFactory::open(file);
            image->readMetadata();
            fields.pixel_width = image->pixelWidth();
            fields.pixel_height = image->pixelHeight();
            for (const std::string& key : asked.keys) {
                if (key.starts_with("Xmp."))
                    add_value<Exiv2::XmpData, Exiv2::XmpKey>(fields, image->xmpData(), key, asked);
                else
                    add_value<Exiv2::ExifData, Exiv2::ExifKey>(fields, image->exifData(), key, asked);
            }
        }
    } catch (const std::exception& error) {
        // Values added before the exception stay in the result.
        fields.outcome.failure = QString::fromUtf8(error.what());
    }
    fields.outcome.errors = exiv2_errors();
    return fields;
}
