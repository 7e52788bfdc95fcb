/*
 * Turns a picture's Exif and XMP fields into a short list of labelled texts.
 * read_picture_information asks the Exiv2 module once for the keys in shown_keys, and the helpers
 * then search that answer without going back to the file. Camera values go straight into the
 * result, while the place is gathered apart so that it can follow the pixel size, file size and
 * name. The functions ending in _text read nothing: they only turn a number or string into its
 * displayed form.
 */
#include "archive/picture_information.h"

#include "pictures/exiv2_module.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// A number with at most `decimals` decimals and no trailing zeros: 5.6, 8, 4.35.
QString trimmed_number(double value, int decimals)
{
    // With one decimal, 8 prints as "8.0", loses the zero and then the point, and gives "8". The
    // test for a point keeps a whole number such as "100" from losing its own zeros.
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

// Every value the panel may show; read in one pass over the file.
constexpr const char* shown_keys[]{
    "Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal", "Exif.Image.DateTime", "Xmp.exif.DateTimeOriginal",
    "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate", "Exif.Image.Make", "Xmp.tiff.Make", "Exif.Image.Model",
    "Xmp.tiff.Model", "Exif.Photo.LensModel", "Xmp.exifEX.LensModel", "Xmp.aux.Lens", "Exif.Photo.ExposureTime",
    "Exif.Photo.FNumber", "Exif.Photo.ISOSpeedRatings", "Exif.Photo.FocalLength", "Exif.GPSInfo.GPSLatitude",
    "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef",
    "Exif.GPSInfo.GPSAltitude", "Exif.GPSInfo.GPSAltitudeRef"};

// The result points into fields, so it is good only while fields lives unchanged. Of several
// values under one key, the first counts.
const exiv2_value* find_in(const exiv2_fields& fields, const char* key)
{
    for (const exiv2_value& value : fields.values)
        if (value.key == key)
            return &value;
    return nullptr;
}

// The text of the first of these Exif, then XMP keys that the file has and that is not blank.
QString first_text(const exiv2_fields& fields, std::initializer_list<const char*> exif_keys,
                   std::initializer_list<const char*> xmp_keys)
{
    for (const char* key : exif_keys) {
        if (const exiv2_value* found = find_in(fields, key)) {
            const QString text = shortened_value(QString::fromStdString(found->text));
            if (!text.isEmpty())
                return text;
        }
    }
    // XMP is consulted only when no Exif key gave a text, so Exif wins where the two disagree.
    for (const char* key : xmp_keys) {
        if (const exiv2_value* found = find_in(fields, key)) {
            // A text that starts with lang= but has no space stays whole: indexOf gives -1, and
            // mid(0) returns everything.
            QString text = QString::fromStdString(found->text);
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

// The component at index of an Exif value, as a number; nothing when it is missing or has no
// denominator.
std::optional<double> exif_number(const exiv2_fields& fields, const char* key, std::size_t index = 0)
{
    const exiv2_value* found = find_in(fields, key);
    if (!found || found->fractions.size() <= index)
        return std::nullopt;
    const auto [numerator, denominator] = found->fractions[index];
    if (denominator == 0)
        return std::nullopt;
    // The cast makes this a floating-point division, so 28/5 gives 5.6.
    return static_cast<double>(numerator) / denominator;
}

// Degrees, minutes and seconds with their N/S or E/W reference as one signed number.
std::optional<double> gps_degrees(const exiv2_fields& fields, const char* key, const char* reference_key, char negative)
{
    const auto d = exif_number(fields, key, 0);
    const auto m = exif_number(fields, key, 1);
    const auto s = exif_number(fields, key, 2);
    if (!d || !m || !s)
        return std::nullopt;
    // 48 degrees, 51 minutes and 30.132 seconds give 48 + 0.85 + 0.00837 = 48.85837. Without a
    // reference the number stays positive, which reads as north or east.
    double degrees = *d + *m / 60 + *s / 3600;
    const exiv2_value* reference = find_in(fields, reference_key);
    if (reference && reference->text.starts_with(negative))
        degrees = -degrees;
    return degrees;
}

// Drops an empty value, so callers can pass on whatever a lookup gave without testing it first.
void add(picture_information& info, const char* name, const QString& value)
{
    if (!value.isEmpty())
        info.values.append({QString::fromLatin1(name), value});
}

// Only the maker's first word is compared: "Kestrel Optics" with "Kestrel KX-24" gives the model
// alone, with "KX-24" it gives "Kestrel Optics KX-24".
QString camera_text(const exiv2_fields& fields)
{
    const QString make = first_text(fields, {"Exif.Image.Make"}, {"Xmp.tiff.Make"});
    const QString model = first_text(fields, {"Exif.Image.Model"}, {"Xmp.tiff.Model"});
    // Many cameras repeat the maker in the model's name.
    if (make.isEmpty() || model.startsWith(make.section(u' ', 0, 0), Qt::CaseInsensitive))
        return model.isEmpty() ? make : model;
    // Each part may already be value_length long, so the joined text is cut again; this also trims
    // the space left by an empty model.
    return shortened_value(make + u' ' + model);
}

void add_camera_values(picture_information& info, const exiv2_fields& fields)
{
    add(info, "Taken",
        date_taken_text(first_text(fields, {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal", "Exif.Image.DateTime"},
                                   {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate"})));
    add(info, "Camera", camera_text(fields));
    add(info, "Lens", first_text(fields, {"Exif.Photo.LensModel"}, {"Xmp.exifEX.LensModel", "Xmp.aux.Lens"}));
    // Zero must not get through, because exposure_text divides by the time.
    if (const auto t = exif_number(fields, "Exif.Photo.ExposureTime"); t && *t > 0)
        add(info, "Exposure", exposure_text(*t));
    if (const auto f = exif_number(fields, "Exif.Photo.FNumber"); f && *f > 0)
        add(info, "Aperture", aperture_text(*f));
    // The test is made on the truncated number, so that a value between 0 and 1 does not show as
    // "0".
    if (const auto iso = exif_number(fields, "Exif.Photo.ISOSpeedRatings"); iso && static_cast<long>(*iso) > 0)
        add(info, "ISO", QString::number(static_cast<long>(*iso)));
    if (const auto mm = exif_number(fields, "Exif.Photo.FocalLength"); mm && *mm > 0)
        add(info, "Focal length", focal_length_text(*mm));
}

void add_place(picture_information& info, const exiv2_fields& fields)
{
    const auto latitude = gps_degrees(fields, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
    const auto longitude = gps_degrees(fields, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
    // A place needs both coordinates, each within its possible range; otherwise the line is left
    // out.
    if (latitude && longitude && std::abs(*latitude) <= 90 && std::abs(*longitude) <= 180)
        add(info, "Place", place_text(*latitude, *longitude));
    // The altitude does not depend on the coordinates. Reference 1 means below sea level, and a
    // missing reference counts as above it.
    if (auto metres = exif_number(fields, "Exif.GPSInfo.GPSAltitude")) {
        const auto below = exif_number(fields, "Exif.GPSInfo.GPSAltitudeRef");
        if (below && *below == 1)
            *metres = -*metres;
        add(info, "Altitude", altitude_text(*metres));
    }
}

}  // namespace

QString shortened_value(const QString& text)
{
    // The first cut bounds the work on a huge text, yet leaves room for runs of blanks that
    // simplified() will collapse.
    QString line = text.left(4 * value_length);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    line = line.simplified();
    // The ellipsis counts towards the limit: 121 characters become 119 kept ones... plus the
    // ellipsis, 120 in all. It also appears when the first cut dropped something, even if the rest
    // is short.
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
    // An XMP date loses what follows the seconds: 2024-07-14T10:31:07+02:00 gives 2024-07-14
    // 10:31:07. A longer text without the T is not taken for a plain date and is shown as it was
    // written. The length is tested first so that index 10 exists.
    return exif_date.size() > 19 && exif_date[10] != u'T' ? shortened_value(exif_date) : text;
}

QString exposure_text(double seconds)
{
    // 0.004 gives "1/250 s" and 0.3 gives "1/3 s", while 0.5 is no longer below the limit and
    // gives "0.5 s". The time must be above zero.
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
    // The sign moves into the letter, so the numbers are printed without it; zero counts as north
    // and east.
    return QStringLiteral("%1° %2, %3° %4")
        .arg(QString::number(std::abs(latitude), 'f', 5), latitude < 0 ? QStringLiteral("S") : QStringLiteral("N"),
             QString::number(std::abs(longitude), 'f', 5), longitude < 0 ? QStringLiteral("W") : QStringLiteral("E"));
}

QString altitude_text(double metres)
{
    // Rounding comes before the choice of words, so -0.4 gives "0 m" and not "0 m below sea
    // level".
    const long whole = std::lround(std::abs(metres));
    return metres < 0 && whole > 0 ? QStringLiteral("%1 m below sea level").arg(whole) : QStringLiteral("%1 m").arg(whole);
}

QString file_size_text(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    // The C locale keeps the decimal point the same on every system, and the SI format counts in
    // thousands: 2400000 gives "2.4 MB".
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
    const exiv2_bridge* exiv2 = loaded_exiv2();
    if (!exiv2) {
        info.note = exiv2_module_problem();
        return info;
    }
    // A key that a helper looks up must stand in shown_keys too, or it is not asked for and its
    // value is never found.
    const exiv2_fields_asked asked{{std::begin(shown_keys), std::end(shown_keys)}, 4 * value_length, 3};
    const exiv2_fields fields = exiv2->read_fields(QFile::encodeName(path).toStdString(), asked);
    QString pixels;
    if (fields.pixel_width > 0 && fields.pixel_height > 0)
        pixels = QStringLiteral("%1 × %2").arg(fields.pixel_width).arg(fields.pixel_height);
    picture_information place;
    if (fields.outcome.failure.isEmpty()) {
        add_camera_values(info, fields);
        add_place(place, fields);
    }
    // The note is settled before the pixels, size and name are added, because those would make the
    // list non-empty for a file without any camera data.
    if (info.values.isEmpty() && place.values.isEmpty())
        info.note = fields.outcome.errors.isEmpty() && fields.outcome.failure.isEmpty()
                        ? QStringLiteral("No camera information in this file.")
                        : QStringLiteral("The camera information in this file is damaged.");
    add(info, "Pixels", pixels);
    add(info, "File size", file_size_text(file.size()));
    add(info, "File", shortened_value(file.fileName()));
    info.values += place.values;
    return info;
}
