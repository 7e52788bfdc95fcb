#pragma once

#include "pictures/format_decode.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// Camera RAW (DNG, CR2, CR3, NEF, ARW, RAF, ORF, RW2, PEF) through LibRaw.

// Whether a file's first bytes are those of a RAW that no other format shares: Canon's CR3
// (an ISO media file of brand "crx "), Fujifilm's RAF, Olympus's ORF and Panasonic's RW2, each
// with a TIFF-like header of its own. DNG, CR2, NEF, ARW and PEF begin as any TIFF does: for
// those, ask is_camera_raw.
bool starts_as_raw(const QByteArray& first_bytes);

// Whether LibRaw finds a camera's raw data in the file: tells a DNG, CR2, NEF, ARW or PEF from
// a scanner's TIFF, which begins the same.
bool is_camera_raw(const QString& path);

// The size the picture shows at, upright.
format_header read_raw_header(const QString& path);

// The picture upright, covering at_least where it can: the camera's embedded JPEG preview,
// decoded by the JPEG decoder at the smallest scale that covers at_least, when there is one
// that large; LibRaw's own decode otherwise (at half size when that still covers at_least),
// which asks `wanted` at each of its stages. A preview that claims more bytes than the file
// holds, or a decode over the decoders' memory limit, is refused before anything is read.
format_decode decode_raw(const QString& path, QSize at_least, const decode_wanted& wanted);
