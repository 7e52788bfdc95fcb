#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Pictures in the formats beside JPEG and PNG, made by the libraries themselves.

// A picture that shows which way it is turned: red in the top-left quarter, blue in the
// bottom-right one, grey elsewhere.
QImage quartered_picture(QSize size);

// Camera Exif (make, model, date taken) as a TIFF block, the form HEIF and DNG files carry it in.
QByteArray camera_exif_block();

enum class heif_codec { hevc, av1 };

struct heif_options {
    heif_codec codec = heif_codec::hevc;
    int orientation = 1;        // as in Exif: 6 turns the stored picture a quarter to the right
    int thumbnail_side = 0;     // the longer side of an embedded thumbnail; none when 0
    bool camera_exif = false;   // camera_exif_block, and an XMP packet with a description
};

// Encodes picture with libheif (HEVC through x265, AV1 through aom) into a HEIC or an AVIF.
void write_heif(const QString& path, const QImage& picture, const heif_options& options);

struct dng_options {
    QSize raw_size{96, 64};     // the sensor's picture, stored as 16-bit linear RGB
    QSize preview_size;          // an embedded JPEG preview of the picture, its grey made green; none when empty
    int orientation = 1;         // 1, 3, 6 or 8, as in Exif
    bool camera_exif = true;     // make and model in the file's first directory
    quint32 preview_claims = 0;  // a preview length to write in place of the real one
    QSize claims_size;           // a raw size to write in place of the real one
};

// A small DNG of the picture, written as its TIFF structure byte by byte: a first directory
// with the JPEG preview (when asked) and the camera's tags, and the raw picture in it or in
// a sub-directory.
void write_dng(const QString& path, const QImage& picture, const dng_options& options);

// An animated WebP of two frames, the first of first's colour, the second of second's, each a
// lossless frame Qt writes; its canvas is the frames' size unless canvas says otherwise.
QByteArray animated_webp(QSize size, QColor first, QColor second, QSize canvas = {});

// A TIFF whose header claims size: eight-bit grey in one strip of a few bytes.
QByteArray tiff_claiming(QSize size);

// A HEIC made by libheif (95 x 63, so stored as a grid of one tile; 96 x 64 for the unknown
// codec) and then damaged.
enum class heif_damage {
    cut_short,          // the file ends after 60 % of its bytes
    box_past_the_end,   // the meta box says it is longer than the file
    claims_huge_size,   // the grid and its ispe claim 30 000 x 30 000 pixels
    grid_of_65536,      // the grid claims 256 x 256 tiles of a picture 65 535 pixels a side
    unknown_codec,      // the picture is a JPEG item, which libheif here cannot decode
};
QByteArray damaged_heif(heif_damage damage);
