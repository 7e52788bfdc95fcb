/*
 * Splits a JPEG at its marker segments without decoding it, either to list the APPn and comment
 * segments or to write the file anew with others in their place. Both uses go through one walk,
 * which hands each segment to a callback up to the first scan. The callback has already run for
 * the segments before a break, so what it gathered is given out only once the walk has reported
 * success. From the scan on, the bytes are copied as one run.
 */
#include "pictures/jpeg_segments.h"

namespace {

constexpr unsigned char start_of_scan = 0xDA;

bool is_extra(unsigned char marker)
{
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// Calls each(marker, start, end) for every segment from after the start marker to the first
// scan (whose marker is given with end = its start); false when they do not lead there whole.
template <typename each_segment>
bool walk(QByteArrayView jpeg, each_segment each)
{
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        if (byte(at) != 0xFF)
            return false;
        const unsigned char marker = byte(at + 1);
        if (marker == 0xFF) {  // fill bytes before a marker
            // One byte on, not two: the last 0xFF of a run is the one that pairs with the marker
            // code.
            ++at;
            continue;
        }
        if (marker == start_of_scan) {
            each(marker, at, at);
            return true;
        }
        // Big-endian, counting its own two bytes but not the marker: 00 10 is 16, so 14 bytes of
        // payload and the next marker 18 bytes on.
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2 || at + 2 + length > jpeg.size())
            return false;
        each(marker, at, at + 2 + length);
        at += 2 + length;
    }
    return false;
}

}  // namespace

std::optional<std::vector<jpeg_segment>> jpeg_extra_segments(QByteArrayView jpeg)
{
    std::vector<jpeg_segment> found;
    const bool whole = walk(jpeg, [&](unsigned char marker, qsizetype start, qsizetype end) {
        // Skips the marker and the length; walk refuses lengths under 2, so the slice is never
        // negative.
        if (is_extra(marker))
            found.push_back({marker, jpeg.sliced(start + 4, end - start - 4).toByteArray()});
    });
    if (!whole)
        return std::nullopt;
    return found;
}

std::optional<QByteArray> with_segments(QByteArrayView jpeg, const std::vector<jpeg_segment>& segments)
{
    QByteArray out;
    qsizetype extra = 0;
    for (const jpeg_segment& segment : segments)
        extra += 4 + segment.payload.size();
    out.reserve(jpeg.size() + extra);
    out.append("\xFF\xD8", 2);
    for (const jpeg_segment& segment : segments) {
        const qsizetype length = segment.payload.size() + 2;
        out.append(char(0xFF)).append(char(segment.marker));
        out.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
        out.append(segment.payload);
    }
    qsizetype scan = -1;
    const bool whole = walk(jpeg, [&](unsigned char marker, qsizetype start, qsizetype end) {
        if (marker == start_of_scan)
            scan = start;
        else if (!is_extra(marker))
            out.append(jpeg.sliced(start, end - start));
    });
    if (!whole || scan < 0)
        return std::nullopt;
    out.append(jpeg.sliced(scan));
    return out;
}
