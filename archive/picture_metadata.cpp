#include "archive/picture_metadata.h"

#include "pictures/exiv2_setup.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

struct picture_metadata::parts {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    QByteArray colour_profile;
};

namespace {

bool format_holds(int type, Exiv2::MetadataId kind)
{
    const Exiv2::AccessMode mode = Exiv2::ImageFactory::checkMode(type, kind);
    return mode == Exiv2::amWrite || mode == Exiv2::amReadWrite;
}

template <class Key, class Data>
void set_if_present(Data& data, const char* key, const Exiv2::Value& value)
{
    const auto found = data.findKey(Key(key));
    if (found != data.end())
        found->setValue(&value);
}

// The pixels are stored upright and at their new size; the tags say so, and the thumbnail of
// the old picture (which may show it turned) goes.
void describe_new_pixels(Exiv2::ExifData& exif, Exiv2::XmpData& xmp, QSize size)
{
    Exiv2::ExifThumb(exif).erase();
    const Exiv2::UShortValue upright(1);
    if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
        exif["Exif.Image.Orientation"] = upright;
    set_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelXDimension", Exiv2::ULongValue(static_cast<uint32_t>(size.width())));
    set_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelYDimension", Exiv2::ULongValue(static_cast<uint32_t>(size.height())));
    if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
        xmp["Xmp.tiff.Orientation"] = "1";
    set_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelXDimension", Exiv2::XmpTextValue(std::to_string(size.width())));
    set_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelYDimension", Exiv2::XmpTextValue(std::to_string(size.height())));
}

QByteArray whole_content(Exiv2::BasicIo& io)
{
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    QByteArray bytes(static_cast<qsizetype>(io.size()), Qt::Uninitialized);
    const long read = io.read(reinterpret_cast<Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
    io.close();
    bytes.resize(read);
    return bytes;
}

}  // namespace

picture_metadata picture_metadata::read_from(const QString& path)
{
    prepare_exiv2();
    picture_metadata metadata;
    try {
        const std::string file = QFile::encodeName(path).toStdString();
        if (Exiv2::ImageFactory::getType(file) == Exiv2::ImageType::none)
            return metadata;
        const auto image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        auto read = std::make_shared<parts>();
        read->exif = image->exifData();
        read->xmp = image->xmpData();
        read->iptc = image->iptcData();
        if (image->iccProfileDefined())
            read->colour_profile = QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_),
                                              image->iccProfile()->size_);
        metadata.parts_ = std::move(read);
        if (!exiv2_errors().isEmpty())
            metadata.problem_ = QStringLiteral("the metadata of %1 is damaged (%2); the picture is imported with what "
                                               "could be read of it")
                                    .arg(path, exiv2_errors().join(QStringLiteral("; ")));
    } catch (const std::exception& error) {
        metadata.problem_ = QStringLiteral("the metadata of %1 cannot be read (%2); the picture is imported without it")
                                .arg(path, QString::fromUtf8(error.what()));
    }
    return metadata;
}

bool picture_metadata::holds_colour_profile(const QByteArray& format)
{
    return format == "jpg" || format == "jpeg" || format == "png";
}

bool picture_metadata::empty() const
{
    return !parts_ || (parts_->exif.empty() && parts_->xmp.empty() && parts_->iptc.empty() && parts_->colour_profile.isEmpty());
}

bool picture_metadata::has_colour_profile() const
{
    return parts_ && !parts_->colour_profile.isEmpty();
}

QByteArray picture_metadata::colour_profile() const
{
    return parts_ ? parts_->colour_profile : QByteArray();
}

QByteArray picture_metadata::carried_into(const QByteArray& encoded, QSize size)
{
    if (empty())
        return encoded;
    prepare_exiv2();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(encoded.constData()),
                                               static_cast<long>(encoded.size()));
        const int type = Exiv2::ImageFactory::getType(reinterpret_cast<const Exiv2::byte*>(encoded.constData()),
                                                      static_cast<long>(encoded.size()));
        // What the encoder wrote itself (a comment, text chunks) stays.
        image->readMetadata();
        Exiv2::ExifData exif = parts_->exif;
        Exiv2::XmpData xmp = parts_->xmp;
        describe_new_pixels(exif, xmp, size);
        if (format_holds(type, Exiv2::mdExif) && !exif.empty())
            image->setExifData(exif);
        if (format_holds(type, Exiv2::mdXmp) && !xmp.empty())
            image->setXmpData(xmp);
        if (format_holds(type, Exiv2::mdIptc) && !parts_->iptc.empty())
            image->setIptcData(parts_->iptc);
        if (has_colour_profile()) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(parts_->colour_profile.constData()),
                                   static_cast<long>(parts_->colour_profile.size()));
            image->setIccProfile(profile, false);
        }
        image->writeMetadata();
        return whole_content(image->io());
    } catch (const std::exception& error) {
        problem_ = QStringLiteral("the metadata cannot be written into the new picture (%1); it is imported without it")
                       .arg(QString::fromUtf8(error.what()));
        return encoded;
    }
}
