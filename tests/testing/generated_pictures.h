#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// Writes a PNG of one flat colour, RGB at 8 bits, row by row, so that a picture of hundreds of
// megapixels costs a second to write and no memory (the encoder never sees it whole).
void write_flat_png(const QString& path, QSize size, QColor colour);

// Encodes picture as a JPEG with libjpeg-turbo at quality, baseline or progressive, its colour
// at 4:2:0 or, with full_colour, at 4:4:4.
void write_jpeg(const QString& path, const QImage& picture, int quality, bool progressive, bool full_colour = false);

// What a camera writes beside the pixels, as far as the tests look at it.
struct camera_tags {
    QString date_taken = QStringLiteral("2024:07:14 10:31:07");
    QString make = QStringLiteral("Kestrel Optics");
    QString model = QStringLiteral("KX-24");
    int orientation = 1;
    QByteArray colour_profile;  // ICC; none when empty
    QString caption;            // written as XMP dc:description and IPTC caption when given
};

// Adds Exif (the date taken, the camera, the orientation, an exposure and a thumbnail) and the
// rest of tags to the picture file at path, with Exiv2.
void add_camera_metadata(const QString& path, const camera_tags& tags);

// Puts a JPEG of one flat colour and that size into the Exif of the picture at path as its
// thumbnail, with Exiv2: the colour of a thumbnail made from the picture tells whether it
// came from there.
void set_exif_thumbnail(const QString& path, QSize size, QColor colour);
