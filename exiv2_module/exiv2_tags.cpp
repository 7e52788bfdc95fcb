/*
 * Takes the tags of a source picture and puts them into a newly encoded one. read_tags copies
 * Exif, XMP and IPTC into an exiv2_tags that the caller holds by pointer, carry_tags applies them
 * to encoded bytes, and release_tags ends their life. carry_tags first corrects the tags that
 * describe the old pixels, then writes those kinds of metadata that the new format can store.
 */
#include "exiv2_module/exiv2_parts.h"
#include "exiv2_module/exiv2_setup.h"

#include <exiv2/exiv2.hpp>

// Owns copies of the metadata, so it outlives the Exiv2 image it was read from.
struct exiv2_tags {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
};

namespace {

bool format_holds(int type, Exiv2::MetadataId kind)
{
    // The mode depends on both format and kind of metadata; one that Exiv2 can merely read does
    // not count as holding it.
    const Exiv2::AccessMode mode = Exiv2::ImageFactory::checkMode(type, kind);
    return mode == Exiv2::amWrite || mode == Exiv2::amReadWrite;
}

template <class Key, class Data>
void set_if_present(Data& data, const char* key, const Exiv2::Value& value)
{
    const auto found = data.findKey(Key(key));
    // An absent tag stays absent: the new picture gains no size tag that its source did not have.
    if (found != data.end())
        found->setValue(&value);
}

// The pixels are stored upright and at their new size; the tags say so, and the thumbnail of
// the old picture (which may show it turned) goes.
void describe_new_pixels(Exiv2::ExifData& exif, Exiv2::XmpData& xmp, int width, int height)
{
    Exiv2::ExifThumb(exif).erase();
    const Exiv2::UShortValue upright(1);
    if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
        exif["Exif.Image.Orientation"] = upright;
    set_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelXDimension", Exiv2::ULongValue(static_cast<uint32_t>(width)));
    set_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelYDimension", Exiv2::ULongValue(static_cast<uint32_t>(height)));
    if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
        xmp["Xmp.tiff.Orientation"] = "1";
    set_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelXDimension", Exiv2::XmpTextValue(std::to_string(width)));
    set_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelYDimension", Exiv2::XmpTextValue(std::to_string(height)));
}

// A JPEG holds at most 64 KB of Exif, and past that Exiv2 leaves out the largest tags (a
// camera's maker note) to make it fit. The thumbnail goes in only where it leaves room to
// spare, so that it never costs the source a tag.
bool room_for_thumbnail(const Exiv2::ExifData& exif, const QByteArray& thumbnail)
{
    constexpr std::size_t room = 65000;  // with a margin for the thumbnail's own directory
    constexpr std::size_t directory = 1024;
    Exiv2::Blob blob;
    // The tags are encoded here just to measure them. With 60000 bytes of Exif, a thumbnail of
    // 3000 makes 64024 and fits, while one of 5000 makes 66024 and is left out.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return blob.size() + static_cast<std::size_t>(thumbnail.size()) + directory <= room;
}

QByteArray whole_content(Exiv2::BasicIo& io)
{
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    QByteArray bytes(static_cast<qsizetype>(io.size()), Qt::Uninitialized);
    const long read = io.read(reinterpret_cast<Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
    io.close();
    // Cuts the array to what was really read, since the rest would be uninitialised.
    bytes.resize(read);
    return bytes;
}

}  // namespace

exiv2_read read_tags(const std::string& file)
{
    prepare_exiv2();
    exiv2_read read;
    try {
        if (Exiv2::ImageFactory::getType(file) == Exiv2::ImageType::none)
            return read;
        read.outcome.recognised = true;
        const auto image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        // The unique_ptr frees the tags if one of the copies below throws, before the caller could
        // know of them.
        auto tags = std::make_unique<exiv2_tags>();
        tags->exif = image->exifData();
        tags->xmp = image->xmpData();
        tags->iptc = image->iptcData();
        if (image->iccProfileDefined())
            read.colour_profile = QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_),
                                             image->iccProfile()->size_);
        // A colour profile does not count as a tag, so any_tags can be false while colour_profile
        // is filled.
        read.any_tags = !tags->exif.empty() || !tags->xmp.empty() || !tags->iptc.empty();
        // Ownership passes to the caller, who gives the pointer back through release_tags. It is
        // set even when all three sets are empty.
        read.tags = tags.release();
    } catch (const std::exception& error) {
        read.outcome.failure = QString::fromUtf8(error.what());
    }
    read.outcome.errors = exiv2_errors();
    return read;
}

void release_tags(exiv2_tags* tags)
{
    // The struct is complete in this source file, so its destructor can run here. A null pointer
    // is allowed.
    delete tags;
}

QByteArray carry_tags(const exiv2_tags* tags, const QByteArray& encoded, int width, int height,
                      const QByteArray& colour_profile, const QByteArray& thumbnail, QString& failure)
{
    prepare_exiv2();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.constData()),
                                               static_cast<long>(encoded.size()));
        const int type = Exiv2::ImageFactory::getType(reinterpret_cast<const Exiv2::byte*>(encoded.constData()),
                                                      static_cast<long>(encoded.size()));
        // What the encoder wrote itself (a comment, text chunks) stays.
        image->readMetadata();
        // These are copies, so the caller's tags stay as read and can be used for another picture.
        // Null tags give empty sets.
        Exiv2::ExifData exif = tags ? tags->exif : Exiv2::ExifData();
        Exiv2::XmpData xmp = tags ? tags->xmp : Exiv2::XmpData();
        // This comes before the thumbnail step: it erases the old thumbnail, which would otherwise
        // count against the room, and run later it would erase the new one.
        describe_new_pixels(exif, xmp, width, height);
        if (!thumbnail.isEmpty() && format_holds(type, Exiv2::mdExif) && room_for_thumbnail(exif, thumbnail))
            Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                                    static_cast<long>(thumbnail.size()));
        if (format_holds(type, Exiv2::mdExif) && !exif.empty())
            image->setExifData(exif);
        if (format_holds(type, Exiv2::mdXmp) && !xmp.empty())
            image->setXmpData(xmp);
        if (format_holds(type, Exiv2::mdIptc) && tags && !tags->iptc.empty())
            image->setIptcData(tags->iptc);
        if (!colour_profile.isEmpty()) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(colour_profile.constData()),
                                   static_cast<long>(colour_profile.size()));
            // The false turns off Exiv2's own check of the profile.
            image->setIccProfile(profile, false);
        }
        image->writeMetadata();
        return whole_content(image->io());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        // On failure the caller still gets a usable picture, the encoder's bytes without the
        // carried tags, and failure says why.
        return encoded;
    }
}
