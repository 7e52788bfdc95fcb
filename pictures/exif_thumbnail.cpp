#include "pictures/exif_thumbnail.h"

#include "pictures/exiv2_setup.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

QByteArray exif_thumbnail(const QString& path)
{
    prepare_exiv2();
    try {
        const std::string file = QFile::encodeName(path).toStdString();
        if (Exiv2::ImageFactory::getType(file) == Exiv2::ImageType::none)
            return {};
        const auto image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(image->exifData()).copy();
        return QByteArray(reinterpret_cast<const char*>(thumbnail.pData_), static_cast<qsizetype>(thumbnail.size_));
    } catch (const std::exception&) {
        return {};
    }
}
