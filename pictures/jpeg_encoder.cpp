#include "pictures/jpeg_encoder.h"

#include "pictures/jpeg_decoder.h"
#include "pictures/jpeg_errors.h"
#include "pictures/jpeg_rgb32.h"

#include <QColorSpace>
#include <QtGlobal>

#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// The library writes into the byte array itself; when it is full the array doubles, in place
// where the allocator can (a large one is remapped, not copied).
struct byte_array_destination {
    jpeg_destination_mgr manager{};
    QByteArray bytes;
};

byte_array_destination& destination_of(j_compress_ptr info)
{
    return *reinterpret_cast<byte_array_destination*>(info->dest);
}

void start_writing(j_compress_ptr info)
{
    byte_array_destination& d = destination_of(info);
    d.manager.next_output_byte = reinterpret_cast<JOCTET*>(d.bytes.data());
    d.manager.free_in_buffer = static_cast<std::size_t>(d.bytes.size());
}

boolean grow(j_compress_ptr info)
{
    byte_array_destination& d = destination_of(info);
    const qsizetype full = d.bytes.size();
    bool grown = true;
    try {
        d.bytes.resize(full * 2);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // No exception may cross the library: its own error path leads back to the encode.
    if (!grown)
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    d.manager.next_output_byte = reinterpret_cast<JOCTET*>(d.bytes.data()) + full;
    d.manager.free_in_buffer = static_cast<std::size_t>(full);
    return TRUE;
}

void end_writing(j_compress_ptr info)
{
    byte_array_destination& d = destination_of(info);
    d.bytes.resize(d.bytes.size() - static_cast<qsizetype>(d.manager.free_in_buffer));
}

// Everything the encode holds, on the heap: nothing that setjmp returns into lives in registers.
struct encode_state {
    jpeg_compress_struct info{};
    jpeg_error_trap trap{};
    byte_array_destination destination;
    bool created = false;

    ~encode_state()
    {
        if (created)
            jpeg_destroy_compress(&info);
    }
};

// The density as Qt's writer states it: in dots per inch when the picture's dots per metre lie
// nearer a whole number of those than of dots per centimetre, else in dots per centimetre.
void set_density(jpeg_compress_struct& info, const QImage& picture)
{
    const int x = picture.dotsPerMeterX(), y = picture.dotsPerMeterY();
    const auto off = [](double v) { return std::abs(v - qRound(v)); };
    const double off_inch = off(x * 2.54 / 100.) + off(y * 2.54 / 100.);
    const double off_cm = (off(x / 100.) + off(y / 100.)) * 2.54;
    if (off_inch < off_cm) {
        info.density_unit = 1;
        info.X_density = static_cast<UINT16>(qRound(x * 2.54 / 100.));
        info.Y_density = static_cast<UINT16>(qRound(y * 2.54 / 100.));
    } else {
        info.density_unit = 2;
        info.X_density = static_cast<UINT16>((x + 50) / 100);
        info.Y_density = static_cast<UINT16>((y + 50) / 100);
    }
}

jpeg_encode_outcome run(encode_state& s, const QImage& picture, int quality, const std::function<bool()>& wanted)
{
    if (setjmp(s.trap.back))
        return jpeg_encode_outcome::failed;
    jpeg_create_compress(&s.info);
    s.created = true;
    s.destination.manager.init_destination = start_writing;
    s.destination.manager.empty_output_buffer = grow;
    s.destination.manager.term_destination = end_writing;
    s.info.dest = &s.destination.manager;
    s.info.image_width = static_cast<JDIMENSION>(picture.width());
    s.info.image_height = static_cast<JDIMENSION>(picture.height());
    s.info.input_components = 4;
    s.info.in_color_space = jpeg_rgb32_order;
    jpeg_set_defaults(&s.info);
    set_density(s.info, picture);
    jpeg_set_quality(&s.info, quality, TRUE);
    jpeg_start_compress(&s.info, TRUE);
    const JDIMENSION height = s.info.image_height;
    JSAMPROW rows[jpeg_band_rows];
    while (s.info.next_scanline < height) {
        if (!wanted()) {
            jpeg_abort_compress(&s.info);
            return jpeg_encode_outcome::stopped;
        }
        const JDIMENSION first = s.info.next_scanline;
        const JDIMENSION band = std::min<JDIMENSION>(jpeg_band_rows, height - first);
        for (JDIMENSION i = 0; i < band; ++i)
            rows[i] = const_cast<JSAMPROW>(picture.constScanLine(static_cast<int>(first + i)));
        jpeg_write_scanlines(&s.info, rows, band);
    }
    jpeg_finish_compress(&s.info);
    return jpeg_encode_outcome::encoded;
}

}  // namespace

bool jpeg_encoder_takes(const QImage& picture)
{
    return picture.format() == QImage::Format_RGB32 && picture.textKeys().isEmpty() && !picture.colorSpace().isValid();
}

jpeg_encoding encode_jpeg(const QImage& picture, int quality, const std::function<bool()>& wanted)
{
    if (!jpeg_encoder_takes(picture) || picture.isNull())
        return {jpeg_encode_outcome::failed, {}, QStringLiteral("the encoder takes no such picture")};
    if (!wanted())
        return {jpeg_encode_outcome::stopped, {}, {}};
    auto state = std::make_unique<encode_state>();
    catch_jpeg_errors(state->info, state->trap);
    // Room for half a byte a pixel: a photo at quality 95 takes less, so the buffer seldom
    // grows; what the encode leaves unused is given back untouched.
    const qsizetype room = std::max<qsizetype>(qsizetype(picture.width()) * picture.height() / 2, 64 * 1024);
    try {
        state->destination.bytes.resize(room);
    } catch (const std::bad_alloc&) {
        return {jpeg_encode_outcome::failed, {}, QStringLiteral("there is no memory for the encoding")};
    }
    const jpeg_encode_outcome outcome = run(*state, picture, quality, wanted);
    if (outcome == jpeg_encode_outcome::failed)
        return {outcome, {}, QString::fromLocal8Bit(state->trap.message)};
    if (outcome == jpeg_encode_outcome::stopped)
        return {outcome, {}, {}};
    QByteArray bytes = std::move(state->destination.bytes);
    bytes.squeeze();
    return {outcome, std::move(bytes), {}};
}

qsizetype jpeg_image_data_start(const QByteArray& jpeg)
{
    const auto at = [&jpeg](qsizetype i) { return static_cast<unsigned char>(jpeg[i]); };
    if (jpeg.size() < 4 || at(0) != 0xff || at(1) != 0xd8)
        return -1;
    qsizetype pos = 2;
    while (pos + 1 < jpeg.size()) {
        if (at(pos) != 0xff)
            return -1;
        // A marker may be preceded by fill bytes of FF.
        while (pos + 1 < jpeg.size() && at(pos + 1) == 0xff)
            ++pos;
        if (pos + 1 >= jpeg.size())
            return -1;
        const unsigned char marker = at(pos + 1);
        if (marker == 0xda)
            return pos;
        if (marker == 0xd9)
            return -1;
        // The markers that stand alone, without a length: restarts and TEM.
        if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (pos + 3 >= jpeg.size())
            return -1;
        const int length = at(pos + 2) << 8 | at(pos + 3);
        if (length < 2)
            return -1;
        pos += 2 + length;
    }
    return -1;
}
