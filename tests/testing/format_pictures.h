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
    QSize preview_size;          // an embedded JPEG preview of the picture; none when empty
    int orientation = 1;         // 1, 3, 6 or 8, as in Exif
    bool camera_exif = true;     // make and model in the file's first directory
    quint32 preview_claims = 0;  // a preview length to write in place of the real one
};

// A small DNG of the picture, written as its TIFF structure byte by byte: a first directory
// with the JPEG preview (when asked) and the camera's tags, and the raw picture in it or in
// a sub-directory.
void write_dng(const QString& path, const QImage& picture, const dng_options& options);
