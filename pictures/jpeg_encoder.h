#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

// How a JPEG encode through libjpeg-turbo ended.
enum class jpeg_encode_outcome {
    encoded,
    stopped,  // no longer wanted between two bands of rows
    failed,   // the library refused (a side over its limit, no memory): problem says why
};

struct jpeg_encoding {
    jpeg_encode_outcome outcome = jpeg_encode_outcome::failed;
    QByteArray bytes;
    QString problem;
};

// Whether encode_jpeg takes the picture: 32-bit RGB without texts or a colour space, which
// Qt's JPEG writer would write as comments and a profile. The decoders hand imports such
// pictures.
bool jpeg_encoder_takes(const QImage& picture);

// Encodes a picture that jpeg_encoder_takes into the same bytes as Qt's JPEG writer at this
// quality: baseline, YCbCr at 4:2:0 with the standard tables scaled to the quality, the
// density from the picture's dots per metre. It gives the library the picture's own rows
// (Qt's writer copies each into 24 bits first) and writes into one buffer that grows in
// place, instead of through a device 4 KB at a time. Asks `wanted` between two bands of rows
// and gives up, with nothing, once it says no.
jpeg_encoding encode_jpeg(const QImage& picture, int quality, const std::function<bool()>& wanted);

// Where the image data of a JPEG begins: the offset of its first start-of-scan marker (FF DA),
// after every segment before it. -1 when the bytes are no JPEG whose segments lead there.
qsizetype jpeg_image_data_start(const QByteArray& jpeg);
