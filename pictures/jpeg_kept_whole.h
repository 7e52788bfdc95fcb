#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// A JPEG stored without losing anything it holds: the file's own DCT coefficients written
// anew (as a lossless transcode does), turned upright by its orientation tag where the turn
// is lossless, with every APPn and comment segment copied byte for byte, except the Exif,
// where only the orientation (set to 1), the pixel dimensions and the thumbnail change.
// Grey stays grey; the subsampling, the quantisation and progressive or baseline stay as
// they were.

// What a JPEG's header and Exif say, read before anything is decoded.
struct jpeg_header {
    QSize size;           // as stored, before the orientation is applied
    int orientation = 1;  // 1 to 8, from the Exif; 1 without one
    bool exif_readable = true;  // false when there is an Exif block that cannot be read
    bool progressive = false;
};

// Nothing when the bytes are no JPEG the library can read the header of.
std::optional<jpeg_header> read_jpeg_header(QByteArrayView jpeg);

// Whether the orientation turns the picture by a quarter (its sides swap).
bool orientation_swaps_sides(int orientation);
// The upright size of a picture stored at `stored` with this orientation.
QSize upright_size(QSize stored, int orientation);

enum class jpeg_keeping {
    lossless,      // the coefficients as they were, turned where the tag said
    encoded_anew,  // the turn was not lossless (an edge not a whole block): decoded, turned,
                   // and encoded at quality 95 with the source's subsampling
    damaged,       // the image data ends or breaks early: damaged_percent says where
    not_taken,     // a JPEG this path does not take (CMYK that would have to be encoded anew)
    stopped,       // no longer wanted
    failed,        // the library refused: problem says why
};

struct jpeg_kept {
    jpeg_keeping outcome = jpeg_keeping::failed;
    QByteArray bytes;
    QSize size;               // upright
    int damaged_percent = 0;  // how much of the picture's rows came before the damage
    QString problem;
};

// The quality of a JPEG that must be encoded anew.
inline constexpr int jpeg_kept_quality = 95;
// How much larger than its source a stored JPEG may be before the transcode is done again
// with Huffman tables made for its own data.
inline constexpr double jpeg_kept_growth = 1.02;

// Keeps the JPEG `source` whole as above, `thumbnail` (a JPEG of its upright pixels; none when
// empty) written into its Exif in place of the camera's, an Exif block made for it where the
// source has none. Asks `wanted` between the steps and stops when it says no.
// With lossless_only, a turn that is not lossless is not_taken instead of encoded anew.
jpeg_kept keep_jpeg_whole(QByteArrayView source, const jpeg_header& header, const QByteArray& thumbnail,
                          const std::function<bool()>& wanted, bool lossless_only = false);

// How far into the picture's rows the image data of a JPEG whose decode warned of damage
// reaches, in percent (0 to 99).
int jpeg_damage_percent(QByteArrayView jpeg);
