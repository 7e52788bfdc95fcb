/*
 * Reads and patches the TIFF structure of an Exif payload within its own bytes, so that the
 * offsets stored in it go on pointing at the right places. opened copies the payload without its
 * signature, because TIFF offsets count from the header after it, and checks the header and first
 * directory. exif_orientation and exif_upright both start from that view; the latter overwrites
 * values inside existing entries and appends the new thumbnail with its directory at the end.
 * new_exif_block builds a minimal block and sends it through exif_upright.
 */
#include "pictures/exif_block.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint16_t tag_orientation = 0x0112;
constexpr std::uint16_t tag_exif_directory = 0x8769;
constexpr std::uint16_t tag_compression = 0x0103;
constexpr std::uint16_t tag_thumbnail_offset = 0x0201;
constexpr std::uint16_t tag_thumbnail_length = 0x0202;
constexpr std::uint16_t tag_pixel_x = 0xA002;
constexpr std::uint16_t tag_pixel_y = 0xA003;
constexpr std::uint16_t type_short = 3;
constexpr std::uint16_t type_long = 4;
constexpr int entry_size = 12;
// A directory of more entries than a block can hold is damage, not a picture's tags.
constexpr std::uint32_t most_entries = jpeg_segment_payload_limit / entry_size;

// The TIFF structure after the signature, read and patched in its own byte order. Every read
// is checked against its end: the block comes from outside.
class tiff_view {
public:
    explicit tiff_view(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // Must succeed before anything else is read, since it sets the byte order the other methods
    // use.
    bool open()
    {
        if (bytes_.size() < 8)
            return false;
        if (bytes_.startsWith("II"))
            little_ = true;
        else if (bytes_.startsWith("MM"))
            little_ = false;
        else
            return false;
        return read16(2) == 42;
    }

    qsizetype size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }
    QByteArray& bytes() { return bytes_; }
    bool little() const { return little_; }

    std::optional<std::uint32_t> u16(qsizetype at) const
    {
        if (at < 0 || at + 2 > bytes_.size())
            return std::nullopt;
        return read16(at);
    }
    std::optional<std::uint32_t> u32(qsizetype at) const
    {
        if (at < 0 || at + 4 > bytes_.size())
            return std::nullopt;
        return read32(at);
    }
    // Like read16, it checks no bounds: the position must come from a directory or entry already
    // checked. 0x0112 is stored as 12 01 when little_ is set, else as 01 12.
    void put16(qsizetype at, std::uint32_t value)
    {
        const auto v = static_cast<std::uint16_t>(value);
        bytes_[at] = static_cast<char>(little_ ? v & 0xff : v >> 8);
        bytes_[at + 1] = static_cast<char>(little_ ? v >> 8 : v & 0xff);
    }
    void put32(qsizetype at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            const int shift = little_ ? 8 * i : 8 * (3 - i);
            bytes_[at + i] = static_cast<char>((value >> shift) & 0xff);
        }
    }

    // Where the directory at offset keeps its entries and its link to the next one, or nothing
    // when it does not lie whole within the block.
    std::optional<std::pair<std::uint32_t, qsizetype>> directory(std::uint32_t offset) const
    {
        const auto count = u16(offset);
        // Below 8 lies the header. A directory at 8 with one entry has its link at 8 + 2 + 12 = 22
        // and needs a structure of at least 26 bytes.
        if (offset < 8 || !count || *count > most_entries)
            return std::nullopt;
        const qsizetype next = qsizetype(offset) + 2 + qsizetype(*count) * entry_size;
        if (next + 4 > bytes_.size())
            return std::nullopt;
        return std::pair{*count, next};
    }

    // The position of the entry for tag in the directory at offset; -1 when it has none.
    qsizetype entry(std::uint32_t offset, std::uint16_t tag) const
    {
        const auto found = directory(offset);
        if (!found)
            return -1;
        // directory has checked that the entries lie within the block, so the unchecked read16
        // will do; the first match wins.
        for (std::uint32_t i = 0; i < found->first; ++i) {
            const qsizetype at = qsizetype(offset) + 2 + qsizetype(i) * entry_size;
            if (read16(at) == tag)
                return at;
        }
        return -1;
    }

    // The one value of a SHORT or LONG entry, as it stands in the entry itself.
    std::optional<std::uint32_t> single(qsizetype at) const
    {
        // Takes the -1 of a failed entry too, so calls can be chained without a test between. An
        // entry of another count or type gives nothing.
        if (at < 0 || read32(at + 4) != 1)
            return std::nullopt;
        if (read16(at + 2) == type_short)
            return read16(at + 8);
        if (read16(at + 2) == type_long)
            return read32(at + 8);
        return std::nullopt;
    }

    // Overwrites within the twelve bytes of the entry, so nothing moves. A SHORT stays one while
    // the value fits; 70000 does not, and the entry becomes a LONG. The count is left alone, so
    // call it only where single gave a value.
    void set_single(qsizetype at, std::uint32_t value)
    {
        if (read16(at + 2) == type_short && value <= 0xffff) {
            put16(at + 8, value);
            put16(at + 10, 0);
        } else {
            put16(at + 2, type_long);
            put32(at + 8, value);
        }
    }

private:
    std::uint32_t read16(qsizetype at) const
    {
        // Through uint8_t, since a char may be signed and bytes from 0x80 up would spread their
        // sign.
        const auto a = static_cast<std::uint8_t>(bytes_[at]), b = static_cast<std::uint8_t>(bytes_[at + 1]);
        return little_ ? a | (b << 8) : (a << 8) | b;
    }
    std::uint32_t read32(qsizetype at) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes_[at + i]);
            value |= std::uint32_t(byte) << (little_ ? 8 * i : 8 * (3 - i));
        }
        return value;
    }

    QByteArray bytes_;
    bool little_ = true;
};

std::optional<tiff_view> opened(QByteArrayView payload)
{
    if (!is_exif_block(payload))
        return std::nullopt;
    tiff_view tiff(payload.sliced(exif_signature_size).toByteArray());
    if (!tiff.open())
        return std::nullopt;
    // open has made sure of eight bytes, so u32(4) has a value in an opened view, and callers
    // dereference it without a test.
    const auto first = tiff.u32(4);
    if (!first || !tiff.directory(*first))
        return std::nullopt;
    return tiff;
}

void append_entry(QByteArray& to, bool little, std::uint16_t tag, std::uint16_t type, std::uint32_t value)
{
    // After a SHORT, written at 8 and 9 only, bytes 10 and 11 keep these zeros.
    QByteArray bytes(entry_size, '\0');
    const auto write = [&](qsizetype at, std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = little ? 8 * i : 8 * (width - 1 - i);
            bytes[at + i] = static_cast<char>((v >> shift) & 0xff);
        }
    };
    write(0, tag, 2);
    write(2, type, 2);
    write(4, 1, 4);
    write(8, value, type == type_short ? 2 : 4);
    to.append(bytes);
}

// A directory of three entries that names a JPEG thumbnail at thumbnail_at, with no next one.
QByteArray thumbnail_directory(bool little, std::uint32_t thumbnail_at, std::uint32_t length)
{
    QByteArray directory;
    // The entry count 3 in the block's byte order; the entries follow in ascending order of tag,
    // as TIFF asks.
    directory.append(little ? '\3' : '\0').append(little ? '\0' : '\3');
    append_entry(directory, little, tag_compression, type_short, 6);
    append_entry(directory, little, tag_thumbnail_offset, type_long, thumbnail_at);
    append_entry(directory, little, tag_thumbnail_length, type_long, length);
    directory.append(QByteArray(4, '\0'));
    return directory;
}

}  // namespace

bool is_exif_block(QByteArrayView payload)
{
    // The size is tested first, so memcmp never reads past a short payload.
    return payload.size() >= exif_signature_size && std::memcmp(payload.data(), exif_signature, exif_signature_size) == 0;
}

std::optional<int> exif_orientation(QByteArrayView payload)
{
    const std::optional<tiff_view> tiff = opened(payload);
    if (!tiff)
        return std::nullopt;
    const qsizetype at = tiff->entry(*tiff->u32(4), tag_orientation);
    if (at < 0)
        return 1;
    const std::optional<std::uint32_t> value = tiff->single(at);
    // A value out of range, such as 0 or 9, or one that single cannot read counts as 1.
    return value && *value >= 1 && *value <= 8 ? int(*value) : 1;
}

std::optional<QByteArray> exif_upright(QByteArrayView payload, QSize size, const QByteArray& thumbnail)
{
    std::optional<tiff_view> tiff = opened(payload);
    if (!tiff)
        return std::nullopt;
    const std::uint32_t first = *tiff->u32(4);
    if (const qsizetype at = tiff->entry(first, tag_orientation); at >= 0 && tiff->single(at))
        tiff->set_single(at, 1);
    if (const qsizetype at = tiff->entry(first, tag_exif_directory); at >= 0)
        if (const auto exif = tiff->single(at); exif && tiff->directory(*exif)) {
            const qsizetype x = tiff->entry(*exif, tag_pixel_x), y = tiff->entry(*exif, tag_pixel_y);
            // Both or neither, so that width and height never describe different pictures.
            if (x >= 0 && y >= 0 && tiff->single(x) && tiff->single(y)) {
                tiff->set_single(x, std::uint32_t(size.width()));
                tiff->set_single(y, std::uint32_t(size.height()));
            }
        }

    // Unlinks the old thumbnail; its bytes are cut when they end the block, where the new one
    // goes.
    const qsizetype link = tiff->directory(first)->second;
    if (const std::uint32_t old = *tiff->u32(link); old != 0) {
        // Where the link leads to no readable directory, both positions are -1 and only the link
        // is cleared.
        const qsizetype at = tiff->entry(old, tag_thumbnail_offset), length_at = tiff->entry(old, tag_thumbnail_length);
        const auto start = tiff->single(at), length = tiff->single(length_at);
        if (start && length && qsizetype(*start) + qsizetype(*length) == tiff->size() && *start >= 8)
            tiff->bytes().truncate(*start);
        tiff->put32(link, 0);
    }
    // Taken after the old link is cleared and before anything is appended, as the result to fall
    // back on when the new thumbnail makes the block too big.
    const QByteArray without = QByteArray(exif_signature, exif_signature_size) + tiff->bytes();
    if (thumbnail.isEmpty())
        return without;

    QByteArray& bytes = tiff->bytes();
    // TIFF wants directories at even offsets. A size of 1001 is padded to 1002, which puts the
    // directory there and the thumbnail at 1002 + 2 + 36 + 4 = 1044.
    if (bytes.size() % 2)
        bytes.append('\0');
    const auto directory_at = std::uint32_t(bytes.size());
    const auto thumbnail_at = directory_at + 2 + 3 * entry_size + 4;
    bytes.append(thumbnail_directory(tiff->little(), thumbnail_at, std::uint32_t(thumbnail.size())));
    bytes.append(thumbnail);
    tiff->put32(link, directory_at);
    // The signature counts too, which leaves 65533 - 6 = 65527 bytes for the TIFF structure.
    if (exif_signature_size + bytes.size() > jpeg_segment_payload_limit)
        return without;
    return QByteArray(exif_signature, exif_signature_size) + bytes;
}

QByteArray new_exif_block(const QByteArray& thumbnail)
{
    // Little-endian: a header, one directory with the orientation, no next directory.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.append('\1').append('\0');
    append_entry(tiff, true, tag_orientation, type_short, 1);
    tiff.append(QByteArray(4, '\0'));
    const QByteArray block = QByteArray(exif_signature, exif_signature_size) + tiff;
    // The 26 bytes built above always open, so the result can be dereferenced. The empty size is
    // never written, as this block has no Exif directory to hold dimensions.
    return *exif_upright(block, QSize(), thumbnail);
}
