#include "archive/picture_information.h"

#include "pictures/exiv2_setup.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <optional>

namespace {

// A number with at most `decimals` decimals and no trailing zeros: 5.6, 8, 4.35.
QString trimmed_number(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

template <class Data, class Key>
typename Data::const_iterator find_in(const Data& data, const char* key)
{
    return data.findKey(Key(key));
}

// The text of the first of these Exif, then XMP keys that the file has and that is not blank.
QString first_text(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, std::initializer_list<const char*> exif_keys,
                   std::initializer_list<const char*> xmp_keys)
{
    for (const char* key : exif_keys) {
        const auto found = find_in<Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
        if (found != exif.end()) {
            // A huge value is cut before it is turned into text, not after.
            const QString text = shortened_value(QString::fromStdString(found->toString().substr(0, 4 * value_length)));
            if (!text.isEmpty())
                return text;
        }
    }
    for (const char* key : xmp_keys) {
        const auto found = find_in<Exiv2::XmpData, Exiv2::XmpKey>(xmp, key);
        if (found != xmp.end()) {
            QString text = QString::fromStdString(found->toString().substr(0, 4 * value_length));
            // A language alternative reads as lang="x-default" Lens name.
            if (text.startsWith(QStringLiteral("lang=")))
                text = text.mid(text.indexOf(u' ') + 1);
            text = shortened_value(text);
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}

// The rational at index of an Exif value, as a number; nothing when it is missing or has no
// denominator.
std::optional<double> exif_number(const Exiv2::ExifData& exif, const char* key, long index = 0)
{
    const auto found = find_in<Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
    if (found == exif.end() || found->count() <= index)
        return std::nullopt;
    const Exiv2::Rational r = found->toRational(index);
    if (r.second == 0)
        return std::nullopt;
    return static_cast<double>(r.first) / r.second;
}

// Degrees, minutes and seconds with their N/S or E/W reference as one signed number.
std::optional<double> gps_degrees(const Exiv2::ExifData& exif, const char* key, const char* reference_key,
                                  char negative)
{
    const auto d = exif_number(exif, key, 0);
    const auto m = exif_number(exif, key, 1);
    const auto s = exif_number(exif, key, 2);
    if (!d || !m || !s)
        return std::nullopt;
    double degrees = *d + *m / 60 + *s / 3600;
    const auto reference = find_in<Exiv2::ExifData, Exiv2::ExifKey>(exif, reference_key);
    if (reference != exif.end() && reference->toString().starts_with(negative))
        degrees = -degrees;
    return degrees;
}

void add(picture_information& info, const char* name, const QString& value)
{
    if (!value.isEmpty())
        info.values.append({QString::fromLatin1(name), value});
}

QString camera_text(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    const QString make = first_text(exif, xmp, {"Exif.Image.Make"}, {"Xmp.tiff.Make"});
    const QString model = first_text(exif, xmp, {"Exif.Image.Model"}, {"Xmp.tiff.Model"});
    // Many cameras repeat the maker in the model's name.
    if (make.isEmpty() || model.startsWith(make.section(u' ', 0, 0), Qt::CaseInsensitive))
        return model.isEmpty() ? make : model;
    return shortened_value(make + u' ' + model);
}

void add_camera_values(picture_information& info, const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp)
{
    add(info, "Taken",
        date_taken_text(first_text(exif, xmp, {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal", "Exif.Image.DateTime"},
                                   {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate"})));
    add(info, "Camera", camera_text(exif, xmp));
    add(info, "Lens", first_text(exif, xmp, {"Exif.Photo.LensModel"}, {"Xmp.exifEX.LensModel", "Xmp.aux.Lens"}));
    if (const auto t = exif_number(exif, "Exif.Photo.ExposureTime"); t && *t > 0)
        add(info, "Exposure", exposure_text(*t));
    if (const auto f = exif_number(exif, "Exif.Photo.FNumber"); f && *f > 0)
        add(info, "Aperture", aperture_text(*f));
    const auto iso = find_in<Exiv2::ExifData, Exiv2::ExifKey>(exif, "Exif.Photo.ISOSpeedRatings");
    if (iso != exif.end() && iso->count() > 0 && iso->toLong(0) > 0)
        add(info, "ISO", QString::number(iso->toLong(0)));
    if (const auto mm = exif_number(exif, "Exif.Photo.FocalLength"); mm && *mm > 0)
        add(info, "Focal length", focal_length_text(*mm));
}

void add_place(picture_information& info, const Exiv2::ExifData& exif)
{
    const auto latitude = gps_degrees(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
    const auto longitude = gps_degrees(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
    if (latitude && longitude && std::abs(*latitude) <= 90 && std::abs(*longitude) <= 180)
        add(info, "Place", place_text(*latitude, *longitude));
    if (auto metres = exif_number(exif, "Exif.GPSInfo.GPSAltitude")) {
        const auto below = find_in<Exiv2::ExifData, Exiv2::ExifKey>(exif, "Exif.GPSInfo.GPSAltitudeRef");
        if (below != exif.end() && below->count() > 0 && below->toLong(0) == 1)
            *metres = -*metres;
        add(info, "Altitude", altitude_text(*metres));
    }
}

}  // namespace

QString shortened_value(const QString& text)
{
    QString line = text.left(4 * value_length);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    line = line.simplified();
    if (line.size() > value_length || text.size() > 4 * value_length)
        line = line.left(value_length - 1) + QChar(0x2026);
    return line;
}

QString date_taken_text(const QString& exif_date)
{
    // Exif writes 2024:07:14 10:31:07, XMP 2024-07-14T10:31:07 with a zone perhaps after it.
    QString text = exif_date.left(19);
    if (text.size() >= 10 && text[4] == u':' && text[7] == u':') {
        text[4] = u'-';
        text[7] = u'-';
    }
    if (text.size() > 10 && text[10] == u'T')
        text[10] = u' ';
    return exif_date.size() > 19 && exif_date[10] != u'T' ? shortened_value(exif_date) : text;
}

QString exposure_text(double seconds)
{
    if (seconds < 0.5)
        return QStringLiteral("1/%1 s").arg(std::lround(1 / seconds));
    return trimmed_number(seconds, 1) + QStringLiteral(" s");
}

QString aperture_text(double f_number)
{
    return QStringLiteral("f/") + trimmed_number(f_number, 1);
}

QString focal_length_text(double millimetres)
{
    return trimmed_number(millimetres, 1) + QStringLiteral(" mm");
}

QString place_text(double latitude, double longitude)
{
    return QStringLiteral("%1° %2, %3° %4")
        .arg(QString::number(std::abs(latitude), 'f', 5), latitude < 0 ? QStringLiteral("S") : QStringLiteral("N"),
             QString::number(std::abs(longitude), 'f', 5), longitude < 0 ? QStringLiteral("W") : QStringLiteral("E"));
}

QString altitude_text(double metres)
{
    const long whole = std::lround(std::abs(metres));
    return metres < 0 && whole > 0 ? QStringLiteral("%1 m below sea level").arg(whole) : QStringLiteral("%1 m").arg(whole);
}

QString file_size_text(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

picture_information read_picture_information(const QString& path)
{
    picture_information info;
    const QFileInfo file(path);
    if (!file.isFile()) {
        info.note = QStringLiteral("The file is missing.");
        return info;
    }
    prepare_exiv2();
    bool any_camera_value = false;
    QString pixels;
    picture_information place;
    try {
        const std::string name = QFile::encodeName(path).toStdString();
        if (Exiv2::ImageFactory::getType(name) != Exiv2::ImageType::none) {
            const auto image = Exiv2::ImageFactory::open(name);
            image->readMetadata();
            if (image->pixelWidth() > 0 && image->pixelHeight() > 0)
                pixels = QStringLiteral("%1 × %2").arg(image->pixelWidth()).arg(image->pixelHeight());
            add_camera_values(info, image->exifData(), image->xmpData());
            add_place(place, image->exifData());
            any_camera_value = !info.values.isEmpty() || !place.values.isEmpty();
        }
        if (!any_camera_value)
            info.note = exiv2_errors().isEmpty() ? QStringLiteral("No camera information in this file.")
                                                 : QStringLiteral("The camera information in this file is damaged.");
    } catch (const std::exception&) {
        info.note = QStringLiteral("The camera information in this file is damaged.");
    }
    add(info, "Pixels", pixels);
    add(info, "File size", file_size_text(file.size()));
    add(info, "File", shortened_value(file.fileName()));
    info.values += place.values;
    return info;
}
