#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// All that the program and its Exiv2 module (libkestrova_exiv2.so, loaded on first use by
// exiv2_module.h) share: plain values and one table of functions. Loading Exiv2 costs every
// start of the program time it does not need before the main window shows, so only the module
// links it. What to keep, what to cut and what to say stay on the program's side; the module
// turns Exiv2's types into these and back.

inline constexpr char exiv2_module_file[] = "libkestrova_exiv2.so";
inline constexpr char exiv2_bridge_entry[] = "kestrova_exiv2_bridge";
// Raised with every change to this file, so that a module built against another one is refused
// rather than called.
inline constexpr int exiv2_bridge_version = 3;

// How a read went: whether Exiv2 knows the file's format at all, the errors it reported on the
// way (not its warnings, which cameras' own maker notes often cause), and why it gave up, when
// it did.
struct exiv2_outcome {
    bool recognised = false;
    QStringList errors;
    QString failure;
};

// Which Exif ("Exif.Photo.FNumber") and XMP ("Xmp.tiff.Model") values to read, and how much of
// each: a hostile file may hold a value of megabytes, or thousands of numbers in one tag.
struct exiv2_fields_asked {
    std::vector<std::string> keys;
    std::size_t text_bytes = 0;
    long fractions = 0;
};

// One value as Exiv2 gives it: its text, at most text_bytes of it, how many components it has,
// and the first of them (at most fractions) as numerator and denominator.
struct exiv2_value {
    std::string key;
    std::string text;
    long count = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> fractions;
};

// The asked-for values a file has, in the order asked; the first of each key.
struct exiv2_fields {
    exiv2_outcome outcome;
    long pixel_width = 0;
    long pixel_height = 0;
    std::vector<exiv2_value> values;
};

// A file's Exif, XMP and IPTC, held in the module from reading them until they are written
// into a new picture.
struct exiv2_tags;

struct exiv2_read {
    exiv2_outcome outcome;
    exiv2_tags* tags = nullptr;  // given back with release_tags; null when nothing was read
    bool any_tags = false;       // whether tags holds any Exif, XMP or IPTC at all
    QByteArray colour_profile;   // the ICC profile, empty when the file has none
};

// Files are named in the system's encoding of file names (QFile::encodeName).
struct exiv2_bridge {
    int version;
    // The small JPEG a camera keeps in the Exif of its pictures, as stored; empty when the file
    // has none or its metadata cannot be read.
    QByteArray (*exif_thumbnail)(const std::string& file);
    exiv2_read (*read_tags)(const std::string& file);
    void (*release_tags)(exiv2_tags* tags);
    // The encoded picture with the tags (none when null) written into it, as far as its format
    // holds them: its orientation 1 and its pixel dimensions width × height, as the new pixels
    // are, the old Exif thumbnail gone and `thumbnail` (a JPEG of the new pixels; none when
    // empty) in its place where the format holds Exif; and the colour profile, unless empty.
    // Where the Exif with the thumbnail is more than the format can hold, it is written without
    // the thumbnail. When they cannot be written the encoding comes back as it was and failure
    // says why.
    QByteArray (*carry_tags)(const exiv2_tags* tags, const QByteArray& encoded, int width, int height,
                             const QByteArray& colour_profile, const QByteArray& thumbnail, QString& failure);
    exiv2_fields (*read_fields)(const std::string& file, const exiv2_fields_asked& asked);
    // The encoded picture without where it was taken: every Exif GPS tag and the GPS
    // directory's pointer, and every XMP GPS property. The same bytes when it holds none. When
    // they cannot be removed (a format Exiv2 cannot write) failure says why and the result is
    // empty.
    QByteArray (*without_places)(const QByteArray& encoded, QString& failure);
    // Whether the encoded picture says where it was taken (an Exif or XMP GPS value).
    bool (*holds_places)(const QByteArray& encoded);
};

// The module's one exported function.
using exiv2_bridge_entry_function = const exiv2_bridge* (*)();
