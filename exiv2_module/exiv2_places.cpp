/*
 * Finds and removes the location tags of an encoded picture held in memory. Both entry points
 * parse the bytes through opened() and share place_key as the one test of what counts as a place.
 * Removal works on copies of the tags, sets them back on the image and reads the rewritten picture
 * out of its memory buffer.
 */
#include "exiv2_module/exiv2_parts.h"
#include "exiv2_module/exiv2_setup.h"

#include <exiv2/exiv2.hpp>

// Where a picture was taken, as cameras and phones write it: the Exif GPS directory and the
// XMP exif:GPS properties.

namespace {

bool place_key(const std::string& key)
{
    // rfind with position 0 matches at the start alone, so it tests a prefix. Exif.Image.GPSTag is
    // the main directory's pointer to the GPS directory and goes along with it.
    return key.rfind("Exif.GPSInfo.", 0) == 0 || key == "Exif.Image.GPSTag" || key.rfind("Xmp.exif.GPS", 0) == 0;
}

template <class Data>
bool erase_places(Data& data)
{
    bool erased = false;
    for (auto it = data.begin(); it != data.end();) {
        if (place_key(it->key())) {
            // erase returns the element after the removed one; advancing as well would skip it.
            it = data.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

template <class Data>
bool any_place(const Data& data)
{
    for (const auto& datum : data)
        if (place_key(datum.key()))
            return true;
    return false;
}

std::unique_ptr<Exiv2::Image> opened(const QByteArray& encoded)
{
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.constData()),
                                           static_cast<long>(encoded.size()));
    image->readMetadata();
    return image;
}

}  // namespace

QByteArray without_places(const QByteArray& encoded, QString& failure)
{
    prepare_exiv2();
    try {
        auto image = opened(encoded);
        Exiv2::ExifData exif = image->exifData();
        Exiv2::XmpData xmp = image->xmpData();
        // Both erasures run before the test below; joined by || in one expression, the second
        // would be skipped once the first had found something.
        const bool from_exif = erase_places(exif);
        const bool from_xmp = erase_places(xmp);
        // With nothing to remove, the caller gets its own bytes back and the picture is not
        // rewritten.
        if (!from_exif && !from_xmp)
            return encoded;
        image->setExifData(exif);
        image->setXmpData(xmp);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.open();
        io.seek(0, Exiv2::BasicIo::beg);
        QByteArray bytes(static_cast<qsizetype>(io.size()), Qt::Uninitialized);
        const long read = io.read(reinterpret_cast<Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
        io.close();
        bytes.resize(read);
        return bytes;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        return {};
    }
}

bool holds_places(const QByteArray& encoded)
{
    prepare_exiv2();
    try {
        auto image = opened(encoded);
        return any_place(image->exifData()) || any_place(image->xmpData());
    } catch (const std::exception&) {
        return false;
    }
}
