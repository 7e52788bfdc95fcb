#pragma once

#include "pictures/format_decode.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// HEIF (the HEIC of phones) and AVIF through libheif.

// Whether a file's first bytes open an ISO base media file whose brands name a HEIF or AVIF
// picture ("heic", "heix", "mif1", "avif", ...), wherever the brand stands in the list.
bool starts_as_heif(const QByteArray& first_bytes);

// The primary picture's size as it shows, its rotation and mirror applied.
format_header read_heif_header(const QString& path);

// Decodes the primary picture upright (the container's rotation, mirror and crop applied, a
// grid's tiles joined), into eight bits a channel. When the file embeds a thumbnail that
// covers at_least on both sides, that is decoded instead, so a grid of phone photos costs a
// few kilobytes each. A picture over the decoders' memory limit is refused before anything is
// decoded. libheif decodes a picture in one call: `wanted` is asked before it and after.
format_decode decode_heif(const QString& path, QSize at_least, const decode_wanted& wanted);
