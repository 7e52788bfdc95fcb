/*
 * Builds pictures in HEIF, DNG, TIFF and WebP form, some sound and some with claims their bytes do
 * not meet. HEIF goes through libheif. TIFF and DNG are laid out by tiff_writer, which returns a
 * file offset for each block it appends, so a block must be added before the directory that points
 * at it. WebP is put together from RIFF chunks around frames encoded by Qt. Damaged HEIC files
 * start as the output of write_heif and are then altered at places found by searching for box
 * names.
 */
#include "tests/testing/format_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Turns a libheif error into an exception that names the step, so the calls wrapped in it stop
// write_heif at the first failure.
void check(const heif_error& error, const char* what)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string(what) + ": " + error.message);
}

QByteArray jpeg_bytes(const QImage& picture)
{
    // RGB888 puts the bytes in the order TJPF_RGB expects. Qt may pad its rows, which is why
    // bytesPerLine is passed as the pitch and not three times the width.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle, rgb.constBits(), rgb.width(), static_cast<int>(rgb.bytesPerLine()), rgb.height(),
                                   TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    // The result is copied out and the library's buffer and handle are released before the failure
    // test, so the exception leaks neither.
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    tjFree(out);
    tjDestroy(handle);
    if (failed)
        throw std::runtime_error("cannot encode a preview");
    return bytes;
}

// A TIFF file made of directories of tags, little-endian, each value in its place.
class tiff_writer {
public:
    // count is in units of the type, not in bytes: three shorts have count 3 and a value of six
    // bytes, and one rational has count 1 and eight bytes.
    struct entry {
        quint16 tag;
        quint16 type;  // 1 byte, 2 ascii, 3 short, 4 long, 10 srational, 5 rational
        quint32 count;
        QByteArray value;  // the value's bytes; placed after the directory when over four
    };

    // Copies each value in the host's byte order, so the little-endian file needs a little-endian
    // host. The same holds for longs and for the samples of linear_rgb16.
    static QByteArray shorts(std::initializer_list<quint16> values)
    {
        QByteArray out;
        for (const quint16 v : values)
            out.append(reinterpret_cast<const char*>(&v), 2);
        return out;
    }
    static QByteArray longs(std::initializer_list<quint32> values)
    {
        QByteArray out;
        for (const quint32 v : values)
            out.append(reinterpret_cast<const char*>(&v), 4);
        return out;
    }
    static entry ascii(quint16 tag, const char* text)
    {
        // The closing zero belongs to the value and its count: "KX-24" is stored with count 6.
        const QByteArray value = QByteArray(text) + '\0';
        return {tag, 2, static_cast<quint32>(value.size()), value};
    }
    static entry short_tag(quint16 tag, std::initializer_list<quint16> values)
    {
        return {tag, 3, static_cast<quint32>(values.size()), shorts(values)};
    }
    static entry long_tag(quint16 tag, std::initializer_list<quint32> values)
    {
        return {tag, 4, static_cast<quint32>(values.size()), longs(values)};
    }

    // Appends data (pixels, a preview) and says where it lies.
    quint32 add_data(const QByteArray& data)
    {
        // The offset is taken before the data goes in. The padding zero keeps the length of file_
        // even, so the next block starts on an even offset, as TIFF asks: five bytes added at
        // offset 8 end at 13, and the next block lies at 14.
        const auto at = static_cast<quint32>(file_.size());
        file_.append(data);
        if (file_.size() % 2)
            file_.append('\0');
        return at;
    }

    // Appends a directory and says where it lies; the entries must come in the order of their tags.
    quint32 add_directory(const std::vector<entry>& entries)
    {
        const auto at = static_cast<quint32>(file_.size());
        // Values too long for their entry start after the two-byte entry count, twelve bytes for
        // each entry and the four-byte offset of the next directory. Eleven entries at offset 100
        // give 100 + 2 + 132 + 4 = 238.
        const quint32 values_at = at + 2 + 12 * static_cast<quint32>(entries.size()) + 4;
        QByteArray directory = shorts({static_cast<quint16>(entries.size())});
        QByteArray values;
        for (const entry& e : entries) {
            directory += shorts({e.tag, e.type}) + longs({e.count});
            if (e.value.size() <= 4) {
                // A short value stands at the start of the four-byte field with zeros after it, so
                // a single short takes two bytes and is followed by two zeros.
                directory += e.value + QByteArray(4 - e.value.size(), '\0');
            } else {
                // The offset uses the size of values before this one is appended, so these two
                // lines must keep their order.
                directory += longs({values_at + static_cast<quint32>(values.size())});
                values += e.value;
                // The padding is not part of the entry's count; it only moves the next value to an
                // even offset.
                if (values.size() % 2)
                    values.append('\0');
            }
        }
        // A next offset of zero ends the chain, so another directory can be reached only through a
        // tag that holds its offset.
        directory += longs({0});
        file_ += directory + values;
        return at;
    }

    QByteArray finished(quint32 first_directory)
    {
        // Fills the header's offset field in a copy, leaving file_ as it was. It comes last,
        // because the offset is known only when the first directory has been added.
        QByteArray out = file_;
        std::memcpy(out.data() + 4, &first_directory, 4);
        return out;
    }

private:
    // The header takes eight bytes, the last four left zero for finished, so the first block added
    // lies at offset 8.
    QByteArray file_ = QByteArray("II*\0\0\0\0\0", 8);
};

QByteArray linear_rgb16(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    out.reserve(rgb.width() * rgb.height() * 6);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width() * 3; ++x) {
            // Linear light, as a sensor counts it, from the picture's sRGB-ish values.
            const double v = line[x] / 255.0;
            // Squaring stands in for the sRGB curve, and the factor keeps samples within a quarter
            // of the 16-bit range: 255 becomes 16383 and 128 becomes 4128.
            const auto sample = static_cast<quint16>(v * v * 65535.0 * 0.25);
            out.append(reinterpret_cast<const char*>(&sample), 2);
        }
    }
    return out;
}

}  // namespace

QImage quartered_picture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    // write_dng looks for exactly this grey when it tints the preview, so the two values must
    // change together.
    picture.fill(QColor(128, 128, 128));
    QPainter painter(&picture);
    painter.fillRect(0, 0, size.width() / 2, size.height() / 2, QColor(220, 30, 30));
    // The last quarter takes what the halving leaves over, so odd sizes are filled to the edge: a
    // width of 95 splits into 47 and 48.
    painter.fillRect(size.width() / 2, size.height() / 2, size.width() - size.width() / 2,
                     size.height() - size.height() / 2, QColor(30, 30, 220));
    return picture;
}

QByteArray camera_exif_block()
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Kestrel Optics";
    exif["Exif.Image.Model"] = "KX-24";
    exif["Exif.Photo.DateTimeOriginal"] = "2024:07:14 10:31:07";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
}

void write_heif(const QString& path, const QImage& picture, const heif_options& options)
{
    // Each object libheif hands out goes into a unique_ptr with its own release function, so a
    // check that throws later frees whatever was made before it.
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* raw_encoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(),
                                              options.codec == heif_codec::hevc ? heif_compression_HEVC : heif_compression_AV1,
                                              &raw_encoder),
          "no encoder");
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(raw_encoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    // The result is not checked, so an encoder that has no "speed" parameter goes on with its own
    // settings.
    heif_encoder_set_parameter(encoder.get(), "speed", "9");

    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* raw_image = nullptr;
    check(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw_image),
          "no image");
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(raw_image, heif_image_release);
    check(heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8), "no plane");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Copied row by row because the two buffers may pad their rows differently: libheif reports
    // its own stride, and Qt gives the start of each line.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), static_cast<std::size_t>(rgb.width() * 3));

    const std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> encoding(heif_encoding_options_alloc(),
                                                                                         heif_encoding_options_free);
    // heif_orientation uses the Exif numbers, so the option can be cast without a table.
    encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
    heif_image_handle* raw_handle = nullptr;
    check(heif_context_encode_image(context.get(), image.get(), encoder.get(), encoding.get(), &raw_handle), "cannot encode");
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(raw_handle, heif_image_handle_release);
    if (options.thumbnail_side > 0) {
        heif_image_handle* thumbnail = nullptr;
        check(heif_context_encode_thumbnail(context.get(), image.get(), handle.get(), encoder.get(), encoding.get(),
                                            options.thumbnail_side, &thumbnail),
              "no thumbnail");
        // Only the handle is released; the thumbnail itself belongs to the context and is written
        // with it.
        heif_image_handle_release(thumbnail);
    }
    // Metadata is attached to the encoded picture's handle, so this step has to come after the
    // encoding and before the file is written.
    if (options.camera_exif) {
        const QByteArray exif = camera_exif_block();
        check(heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), static_cast<int>(exif.size())),
              "no Exif");
        const QByteArray xmp =
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
            "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:description><rdf:Alt><rdf:li xml:lang='x-default'>"
            "A quartered test</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>"
            "<?xpacket end='w'?>";
        check(heif_context_add_XMP_metadata(context.get(), handle.get(), xmp.constData(), static_cast<int>(xmp.size())),
              "no XMP");
    }
    check(heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()), "cannot write");
}

// Places the pixels first, then the preview, then the directories, since each directory stores
// offsets of blocks already in the file. The claims in options change tags only: the pixels and
// the preview keep their real bytes, and the raw strip keeps its real length.
void write_dng(const QString& path, const QImage& picture, const dng_options& options)
{
    tiff_writer tiff;
    using t = tiff_writer;
    // scaled ignores the aspect ratio unless told otherwise, so the pixels come out at exactly
    // raw_size and agree with raw_bytes: 96 x 64 gives 96 * 64 * 6 = 36864 bytes, at three 16-bit
    // samples a pixel.
    const quint32 raw_at = tiff.add_data(linear_rgb16(picture.scaled(options.raw_size)));
    const auto raw_bytes = static_cast<quint32>(options.raw_size.width() * options.raw_size.height() * 6);
    const QSize written = options.claims_size.isEmpty() ? options.raw_size : options.claims_size;
    const auto width = static_cast<quint32>(written.width());
    const auto height = static_cast<quint32>(written.height());
    // The raw picture: 16-bit linear RGB, one strip, with the colour the camera saw as neutral.
    const auto raw_tags = [&](quint32 subfile) {
        return std::vector<t::entry>{
            t::long_tag(254, {subfile}),
            t::long_tag(256, {width}),
            t::long_tag(257, {height}),
            t::short_tag(258, {16, 16, 16}),
            t::short_tag(259, {1}),
            t::short_tag(262, {34892}),
            t::long_tag(273, {raw_at}),
            t::short_tag(277, {3}),
            t::long_tag(278, {height}),
            t::long_tag(279, {raw_bytes}),
            t::short_tag(284, {1}),
        };
    };
    // Identity colour: the test looks at which quarter is red, not at the exact shade.
    const QByteArray identity = t::longs({1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1});
    const auto camera_tags = [&](std::vector<t::entry>& tags) {
        if (options.camera_exif) {
            tags.push_back(t::ascii(271, "Kestrel Optics"));
            tags.push_back(t::ascii(272, "KX-24"));
        }
        tags.push_back(t::short_tag(274, {static_cast<quint16>(options.orientation)}));
    };
    const auto dng_tags = [&](std::vector<t::entry>& tags) {
        tags.push_back({50706, 1, 4, QByteArray("\x01\x04\x00\x00", 4)});
        tags.push_back(t::ascii(50708, "Kestrel Optics KX-24"));
        // 65535 / 4 is 16383, the sample linear_rgb16 makes from 255, so this value and the factor
        // there must change together.
        tags.push_back(t::long_tag(50717, {65535 / 4}));
        // Nine fractions, each a numerator and a denominator, make 18 longs: the first row reads
        // 1/1, 0/1, 0/1. Zero and one have the same bytes signed or unsigned, so longs can serve a
        // signed type.
        tags.push_back({50721, 10, 9, identity});
        tags.push_back({50728, 5, 3, t::longs({1, 1, 1, 1, 1, 1})});
    };
    std::vector<t::entry> first;
    if (options.preview_size.isEmpty()) {
        first = raw_tags(0);
    } else {
        // The preview's grey is green, so that a test sees which of the two was shown.
        QImage tinted = picture.scaled(options.preview_size).convertToFormat(QImage::Format_RGB32);
        // Only pixels of the exact grey are changed. scaled uses its fast mode by default, which
        // picks pixels and does not blend them, so the grey of a quartered picture still matches
        // after scaling.
        for (int y = 0; y < tinted.height(); ++y)
            for (int x = 0; x < tinted.width(); ++x)
                if (tinted.pixel(x, y) == qRgb(128, 128, 128))
                    tinted.setPixel(x, y, qRgb(90, 190, 90));
        const QByteArray preview = jpeg_bytes(tinted);
        const quint32 preview_at = tiff.add_data(preview);
        // The raw directory is written before the first one, which needs its offset for the last
        // tag in the list below.
        const quint32 sub_at = tiff.add_directory(raw_tags(0));
        const quint32 claimed = options.preview_claims ? options.preview_claims : static_cast<quint32>(preview.size());
        first = {t::long_tag(254, {1}),
                 t::long_tag(256, {static_cast<quint32>(options.preview_size.width())}),
                 t::long_tag(257, {static_cast<quint32>(options.preview_size.height())}),
                 t::short_tag(258, {8, 8, 8}),
                 t::short_tag(259, {7}),
                 t::short_tag(262, {6}),
                 t::long_tag(273, {preview_at}),
                 t::short_tag(277, {3}),
                 t::long_tag(278, {static_cast<quint32>(options.preview_size.height())}),
                 t::long_tag(279, {claimed}),
                 t::long_tag(330, {sub_at})};
    }
    camera_tags(first);
    dng_tags(first);
    // The two helpers append their tags at the end, but a directory must be sorted by tag: 274
    // arrives after 279 and has to move between 273 and 277.
    std::sort(first.begin(), first.end(), [](const t::entry& a, const t::entry& b) { return a.tag < b.tag; });
    const quint32 first_at = tiff.add_directory(first);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(tiff.finished(first_at)) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

namespace {

// The length counts the data without the padding zero: five bytes of data give a length of 5 and a
// chunk of 4 + 4 + 5 + 1 = 14 bytes. type must have at least four characters.
QByteArray riff_chunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(type, 4);
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(data.size()), size.data());
    chunk += size + data;
    if (data.size() % 2)
        chunk += '\0';
    return chunk;
}

// Three bytes, lowest first, so value must lie between 0 and 16777215; higher bits are dropped.
// 300 becomes 2c 01 00 in hex.
QByteArray le24(int value)
{
    QByteArray out(3, '\0');
    out[0] = static_cast<char>(value & 0xff);
    out[1] = static_cast<char>((value >> 8) & 0xff);
    out[2] = static_cast<char>((value >> 16) & 0xff);
    return out;
}

// The VP8L chunk of a lossless WebP of one colour, as Qt writes it.
QByteArray lossless_frame(QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    // Quality 100 makes Qt's WebP writer encode without loss; the chunk name is tested below in
    // case it did not.
    writer.setQuality(100);
    if (!writer.write(picture) || bytes.mid(12, 4) != "VP8L")
        throw std::runtime_error("Qt wrote no lossless WebP");
    // Skips "RIFF", the length and "WEBP", twelve bytes in all. What is left keeps its own chunk
    // header and padding, so it can go into an animation frame unchanged.
    return bytes.mid(12);
}

}  // namespace

QByteArray animated_webp(QSize size, QColor first, QColor second, QSize canvas)
{
    if (canvas.isEmpty())
        canvas = size;
    QByteArray vp8x(1, '\x02');  // animated
    // Canvas and frame sizes are stored less one, so a width of 96 is written as 95 and a width of
    // 0 cannot be expressed.
    vp8x += QByteArray(3, '\0') + le24(canvas.width() - 1) + le24(canvas.height() - 1);
    QByteArray anim(4, '\0');
    anim += QByteArray(2, '\0');  // loop for ever
    QByteArray body = QByteArray("WEBP") + riff_chunk("VP8X", vp8x) + riff_chunk("ANIM", anim);
    for (const QColor colour : {first, second}) {
        // Five fields of three bytes and the zero byte added next make the 16 bytes that must
        // stand before the frame's picture chunk.
        QByteArray frame = le24(0) + le24(0) + le24(size.width() - 1) + le24(size.height() - 1) + le24(100);
        frame += '\0';
        body += riff_chunk("ANMF", frame + lossless_frame(size, colour));
    }
    QByteArray size_field(4, '\0');
    // This length covers everything after its own field, from "WEBP" on, so it can be filled in
    // only when the body is complete.
    qToLittleEndian<quint32>(static_cast<quint32>(body.size()), size_field.data());
    return QByteArray("RIFF") + size_field + body;
}

QByteArray tiff_claiming(QSize size)
{
    tiff_writer tiff;
    using t = tiff_writer;
    // These 16 bytes are all the pixels there are, and the strip's length tag says so, while width
    // and height carry the claim: 30000 x 30000 at one byte a pixel would need 900 million.
    const quint32 strip = tiff.add_data(QByteArray(16, '\x7f'));
    const quint32 directory = tiff.add_directory({
        t::long_tag(256, {static_cast<quint32>(size.width())}),
        t::long_tag(257, {static_cast<quint32>(size.height())}),
        t::short_tag(258, {8}),
        t::short_tag(259, {1}),
        t::short_tag(262, {1}),
        t::long_tag(273, {strip}),
        t::short_tag(277, {1}),
        t::long_tag(278, {static_cast<quint32>(size.height())}),
        t::long_tag(279, {16}),
    });
    return tiff.finished(directory);
}

// Writes a sound HEIC to a temporary folder, reads it back and alters the bytes. Apart from
// cut_short, each kind keeps the file's length, so offsets stored elsewhere in it stay right. The
// searches rely on the order in which libheif writes its boxes.
QByteArray damaged_heif(heif_damage damage)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("made.heic"));
    // An odd size is stored as a grid of one tile; an unknown codec is best shown without one.
    write_heif(path, quartered_picture(damage == heif_damage::unknown_codec ? QSize(96, 64) : QSize(95, 63)), {});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a HEIC just written");
    QByteArray bytes = file.readAll();
    // Overwrites width bytes at the given place, highest byte first: 30000 in two bytes becomes 75
    // 30 in hex.
    const auto big_endian = [&](qsizetype at, quint32 value, int width) {
        for (int i = 0; i < width; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xff);
    };
    // The grid's description, in the meta box's own data: version, flags, rows and columns
    // less one, then the width and height in 16 bits.
    const qsizetype grid = bytes.indexOf("idat") + 4;
    // The second ispe is the grid's (the first is its tile's): version and flags, width, height.
    const qsizetype ispe = bytes.indexOf("ispe", bytes.indexOf("ispe") + 4) + 8;
    // grid and ispe have a meaning only in the cases that use them; the 96 x 64 picture is made
    // without a grid.
    switch (damage) {
    case heif_damage::cut_short: return bytes.left(bytes.size() * 6 / 10);
    // A box's length stands in the four bytes before its name, hence the step back by 4.
    case heif_damage::box_past_the_end: big_endian(bytes.indexOf("meta") - 4, 0x7ffffff0u, 4); return bytes;
    case heif_damage::claims_huge_size:
        // The grid and its ispe get the same size, so that a reader meets the huge claim and not a
        // mismatch between the two.
        big_endian(grid + 4, 30000, 2);
        big_endian(grid + 6, 30000, 2);
        big_endian(ispe, 30000, 4);
        big_endian(ispe + 4, 30000, 4);
        return bytes;
    case heif_damage::grid_of_65536:
        // Rows and columns are stored less one, so 255 in each means 256 x 256 = 65536 tiles,
        // while the file still holds one.
        bytes[grid + 2] = '\xff';
        bytes[grid + 3] = '\xff';
        big_endian(grid + 4, 65535, 2);
        big_endian(grid + 6, 65535, 2);
        return bytes;
    // Both names have four letters, so nothing in the file moves.
    case heif_damage::unknown_codec: bytes.replace("hvc1", "jpeg"); return bytes;
    }
    return bytes;
}
