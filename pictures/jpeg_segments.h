#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

// The segments a JPEG carries beside its image: APP0 to APP15 (JFIF, Exif with the maker note,
// XMP, ICC, IPTC, MPF, a maker's own) and comments, each as its bytes stand in the file.
struct jpeg_segment {
    unsigned char marker = 0;  // 0xE0 to 0xEF, or 0xFE for a comment
    QByteArray payload;        // the bytes after the two length bytes
};

// The APPn and comment segments before the first scan, in the file's order. Nothing when the
// bytes are no JPEG whose segments lead whole to a scan.
std::optional<std::vector<jpeg_segment>> jpeg_extra_segments(QByteArrayView jpeg);

// The JPEG with its own APPn and comment segments left out and `segments` written in their
// place, right after its start; everything else as it stands. Nothing when the bytes are no
// JPEG whose segments lead whole to a scan.
std::optional<QByteArray> with_segments(QByteArrayView jpeg, const std::vector<jpeg_segment>& segments);
