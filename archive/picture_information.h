#pragma once

#include <QList>
#include <QString>

// One line of what is known about a picture: "Camera" and "Kestrel Optics KX-24".
struct named_value {
    QString name;
    QString value;

    bool operator==(const named_value&) const = default;
};

// What a person may want to know about a stored picture: what the camera recorded (the date
// taken, the camera and lens, the exposure, the place) and what the file is (its pixels, its
// size, its name), in that order, each only where the file has it.
struct picture_information {
    QList<named_value> values;
    // One line when the file holds no camera information, or it cannot be read.
    QString note;

    bool operator==(const picture_information&) const = default;
};

// Reads it from the file through Exiv2 (its module, pictures/exiv2_module.h; when that cannot be
// loaded, the note says so and nothing else is shown). Takes as long as the file's metadata
// does, and may load the module, so it is called off the GUI thread. Every value is cut to value_length characters, so a hostile file
// gives a panel of a few short lines whatever it holds.
picture_information read_picture_information(const QString& path);

inline constexpr qsizetype value_length = 120;

// The rules that turn Exif's numbers into words, kept apart to be checked against tables.
QString shortened_value(const QString& text);                   // one line, at most value_length
QString date_taken_text(const QString& exif_date);             // "2024:07:14 10:31:07" -> "2024-07-14 10:31:07"
QString exposure_text(double seconds);                          // "1/250 s", "2 s"
QString aperture_text(double f_number);                         // "f/5.6", "f/8"
QString focal_length_text(double millimetres);                  // "50 mm", "4.3 mm"
QString place_text(double latitude, double longitude);          // "48.85837° N, 2.29448° E"
QString altitude_text(double metres);                           // "35 m", "12 m below sea level"
QString file_size_text(qint64 bytes);                           // "2.4 MB", "900 bytes"
