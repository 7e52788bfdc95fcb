#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>

#include <optional>

// The Exif block of a JPEG (the payload of its APP1 segment: "Exif\0\0" and a TIFF structure),
// changed where a picture turned upright needs it and nowhere else. Every other byte stays as
// the camera wrote it, the maker note included, whose private offsets a rewrite of the whole
// block (as Exiv2 does when a thumbnail changes) may break.

inline constexpr char exif_signature[] = "Exif\0";  // followed by a second NUL
inline constexpr qsizetype exif_signature_size = 6;
// What one JPEG segment can carry after its two length bytes.
inline constexpr qsizetype jpeg_segment_payload_limit = 65533;

// Whether a segment payload is an Exif block.
bool is_exif_block(QByteArrayView payload);

// The orientation tag (1 to 8) of an Exif block: 1 when it has none, nothing when the block
// cannot be read (no TIFF header, directories outside the block).
std::optional<int> exif_orientation(QByteArrayView payload);

// The block with its orientation set to 1, its pixel dimensions (where it has them) set to
// size, and its thumbnail replaced by `thumbnail` (a JPEG; none when empty). The thumbnail is
// written after everything else, and the old one is unlinked (its bytes cut when they ended
// the block). When the block with the thumbnail would not fit into one segment, it is written
// without one. Nothing when the block cannot be read.
std::optional<QByteArray> exif_upright(QByteArrayView payload, QSize size, const QByteArray& thumbnail);

// A block of its own for a picture that has none: the orientation 1 and the thumbnail.
QByteArray new_exif_block(const QByteArray& thumbnail);
