/*
 * Turns a JPEG upright while keeping its compressed data where it can, then puts the source's
 * segments back around the result. keep_jpeg_whole first rearranges the coefficients without
 * decoding to pixels; only when the edges do not allow that exactly does it decode, turn and
 * encode again. A source that draws a warning is not transcoded but measured for where its damage
 * begins. A lossless result that grew too much is written again with Huffman tables of its own.
 * The transform's output lives in a buffer shared by the calls on one thread, so it is copied out
 * before the next call.
 */
#include "pictures/jpeg_kept_whole.h"

#include "pictures/exif_block.h"
#include "pictures/jpeg_errors.h"
#include "pictures/jpeg_segments.h"
#include "pictures/upright_decode.h"

#include <QImage>

#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The transform that turns a picture stored with this orientation upright (Exif's 1 to 8).
TJXOP upright_transform(int orientation)
{
    switch (orientation) {
    case 2: return TJXOP_HFLIP;
    case 3: return TJXOP_ROT180;
    case 4: return TJXOP_VFLIP;
    case 5: return TJXOP_TRANSPOSE;
    case 6: return TJXOP_ROT90;
    case 7: return TJXOP_TRANSVERSE;
    case 8: return TJXOP_ROT270;
    default: return TJXOP_NONE;
    }
}

// The same turns as upright_transform, for pixels instead of coefficients; the two must agree case
// by case, since either path may produce the stored picture. Case 5 flips and then turns
// clockwise: in a picture h high, pixel (x, y) goes to (x, h-1-y) and then to (y, x), which is the
// transpose.
QImageIOHandler::Transformations qt_turn(int orientation)
{
    switch (orientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

// Owns a TurboJPEG handle. Creating one can fail and give null, so users check handle first. It
// cannot be copied, as two owners would destroy the same handle.
struct tj_handle {
    tjhandle handle;
    explicit tj_handle(tjhandle h) : handle(h) {}
    ~tj_handle()
    {
        if (handle)
            tjDestroy(handle);
    }
    tj_handle(const tj_handle&) = delete;
    tj_handle& operator=(const tj_handle&) = delete;
};

// The transform's output buffer of this thread, kept from one picture to the next: a worker
// importing fifty photos allocates it once, at the largest size they need.
struct transform_buffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~transform_buffer() { tjFree(data); }
    bool reserve(unsigned long wanted)
    {
        if (wanted <= size)
            return true;
        // The old contents are not needed, so they are freed first and the two buffers never take
        // up memory together.
        tjFree(data);
        data = tjAlloc(static_cast<int>(wanted));
        // After a failed allocation the size is zero, so the next call tries again instead of
        // trusting a null buffer.
        size = data ? wanted : 0;
        return data != nullptr;
    }
};

transform_buffer& this_threads_buffer()
{
    // One buffer per thread needs no lock, but its contents last only until the next transform on
    // the same thread.
    thread_local transform_buffer buffer;
    return buffer;
}

const unsigned char* bytes_of(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

// Notes the row at which the library first warned of damage.
struct damage_trap {
    // Must stay the first member: the library knows only the address of the error manager inside
    // it, and note_damage casts that back to the whole damage_trap.
    jpeg_error_trap trap;
    j_decompress_ptr info = nullptr;
    // Counted in rows of the library's interleaved units (16 pixel rows at 4:2:0), not in
    // scanlines; -1 until something is noted.
    long first_row = -1;
};

void note_damage(j_common_ptr common, int level)
{
    auto* damage = reinterpret_cast<damage_trap*>(common->err);
    if (level >= 0)
        return;
    damage->trap.warned = true;
    // Later warnings leave the first row standing, since that is where the damage begins.
    if (damage->first_row < 0 && damage->info)
        damage->first_row = static_cast<long>(damage->info->input_iMCU_row);
}

// The coefficients of `jpeg` written anew with Huffman tables made for them (a camera's or a
// program's own tables, which the transform does not keep, may be smaller than the standard
// ones). Empty when the library refuses.
QByteArray with_own_tables(QByteArrayView jpeg)
{
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    jpeg_error_trap in_trap, out_trap;
    catch_jpeg_errors(in, in_trap);
    catch_jpeg_errors(out, out_trap);
    unsigned char* written = nullptr;
    unsigned long written_size = 0;
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    QByteArray result;
    // Both traps lead here, so an error on the reading or the writing side skips the rest and
    // still reaches the two destroy calls below.
    if (setjmp(in_trap.back) == 0 && setjmp(out_trap.back) == 0) {
        jpeg_mem_src(&in, bytes_of(jpeg), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&in, TRUE);
        jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
        jpeg_copy_critical_parameters(&in, &out);
        out.optimize_coding = TRUE;
        // Set after the parameters are copied, because that step picks header markers to suit the
        // colour space. The caller puts the segments in itself.
        out.write_JFIF_header = FALSE;
        out.write_Adobe_marker = FALSE;
        if (in.progressive_mode)
            jpeg_simple_progression(&out);
        jpeg_mem_dest(&out, &written, &written_size);
        jpeg_write_coefficients(&out, coefficients);
        // The coefficients belong to the reading side and are only now coded, so that side must
        // not be finished before this returns.
        jpeg_finish_compress(&out);
        jpeg_finish_decompress(&in);
        // A warning means some coefficients may be missing or wrong; the result then stays empty
        // and the caller keeps what it had.
        if (!in_trap.warned)
            result = QByteArray(reinterpret_cast<const char*>(written), static_cast<qsizetype>(written_size));
    }
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    std::free(written);
    return result;
}

// The source's segments as the stored file carries them: the Exif upright with the new
// thumbnail, or one made for the thumbnail where there is no Exif.
std::vector<jpeg_segment> carried_segments(std::vector<jpeg_segment> segments, QSize upright,
                                           const QByteArray& thumbnail)
{
    bool exif_seen = false;
    for (jpeg_segment& segment : segments) {
        // Only the first Exif block is rewritten, the same one read_jpeg_header takes the
        // orientation from; other segments pass through unchanged and in order.
        if (segment.marker != 0xE1 || !is_exif_block(segment.payload) || exif_seen)
            continue;
        exif_seen = true;
        // An Exif that cannot be read is carried as it stands: nothing in it is lost.
        if (std::optional<QByteArray> upright_exif = exif_upright(segment.payload, upright, thumbnail))
            segment.payload = std::move(*upright_exif);
    }
    if (!exif_seen && !thumbnail.isEmpty()) {
        // After a JFIF header, which readers expect first.
        const bool jfif_first = !segments.empty() && segments.front().marker == 0xE0;
        // With segments E0, E2 the new block goes in at index 1, giving E0, E1, E2; without a
        // leading E0 it goes to the front.
        segments.insert(segments.begin() + (jfif_first ? 1 : 0), jpeg_segment{0xE1, new_exif_block(thumbnail)});
    }
    return segments;
}

jpeg_kept failed(const QString& why)
{
    jpeg_kept kept;
    kept.outcome = jpeg_keeping::failed;
    kept.problem = why;
    return kept;
}

// Decodes the source, turns it upright and encodes it at jpeg_kept_quality with its own
// subsampling, grey as grey.
QByteArray encoded_anew(tjhandle decoder, QByteArrayView source, const jpeg_header& header, QString& problem)
{
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (tjDecompressHeader3(decoder, bytes_of(source), static_cast<unsigned long>(source.size()), &width, &height,
                            &subsampling, &colours) != 0) {
        problem = QString::fromUtf8(tjGetErrorStr2(decoder));
        return {};
    }
    const bool grey = colours == TJCS_GRAY;
    QImage stored(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (stored.isNull()) {
        problem = QStringLiteral("no memory for the picture");
        return {};
    }
    // Format_RGB32 keeps each pixel as one 32-bit number, so the order of its bytes in memory
    // depends on the machine: blue first on little-endian, the unused byte first on big-endian.
    const int format = grey ? TJPF_GRAY : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB);
    // The row length is passed along because QImage pads rows to four bytes: a grey row of 5
    // pixels takes 8.
    if (tjDecompress2(decoder, bytes_of(source), static_cast<unsigned long>(source.size()), stored.bits(), width,
                      static_cast<int>(stored.bytesPerLine()), height, format, 0) != 0) {
        problem = QString::fromUtf8(tjGetErrorStr2(decoder));
        return {};
    }
    QImage upright = turned_upright(stored, qt_turn(header.orientation));
    // Drops the stored picture before encoding, so that two full-size pictures need not be held
    // during it.
    stored = QImage();
    // The encoder is told that grey has one byte a pixel, so the picture must be in that format
    // whatever the turn returned.
    if (grey)
        upright = upright.convertToFormat(QImage::Format_Grayscale8);
    if (upright.isNull()) {
        problem = QStringLiteral("no memory for the picture");
        return {};
    }
    const tj_handle encoder(tjInitCompress());
    // A null pointer makes the library allocate the output, which is why it is released with
    // tjFree on both ways out.
    unsigned char* written = nullptr;
    unsigned long written_size = 0;
    const int flags = header.progressive ? TJFLAG_PROGRESSIVE : 0;
    if (!encoder.handle ||
        tjCompress2(encoder.handle, upright.constBits(), upright.width(), static_cast<int>(upright.bytesPerLine()),
                    upright.height(), format, &written, &written_size, grey ? TJSAMP_GRAY : subsampling,
                    jpeg_kept_quality, flags) != 0) {
        problem = encoder.handle ? QString::fromUtf8(tjGetErrorStr2(encoder.handle)) : QStringLiteral("no encoder");
        tjFree(written);
        return {};
    }
    QByteArray bytes(reinterpret_cast<const char*>(written), static_cast<qsizetype>(written_size));
    tjFree(written);
    return bytes;
}

}  // namespace

bool orientation_swaps_sides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Orientations 5 to 8 exchange the sides: 4000 x 3000 stored with 6 is 3000 x 4000 upright.
QSize upright_size(QSize stored, int orientation)
{
    return orientation_swaps_sides(orientation) ? stored.transposed() : stored;
}

std::optional<jpeg_header> read_jpeg_header(QByteArrayView jpeg)
{
    const std::optional<std::vector<jpeg_segment>> segments = jpeg_extra_segments(jpeg);
    if (!segments)
        return std::nullopt;
    jpeg_decompress_struct info{};
    jpeg_error_trap trap;
    catch_jpeg_errors(info, trap);
    jpeg_create_decompress(&info);
    std::optional<jpeg_header> header;
    if (setjmp(trap.back) == 0) {
        jpeg_mem_src(&info, bytes_of(jpeg), static_cast<unsigned long>(jpeg.size()));
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
            header.emplace();
            header->size = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
            header->progressive = info.progressive_mode;
        }
    }
    jpeg_destroy_decompress(&info);
    if (!header)
        return std::nullopt;
    for (const jpeg_segment& segment : *segments)
        if (segment.marker == 0xE1 && is_exif_block(segment.payload)) {
            // The first Exif block decides. One without a readable orientation counts as 1,
            // already upright, and is marked unreadable.
            const std::optional<int> orientation = exif_orientation(segment.payload);
            header->exif_readable = orientation.has_value();
            header->orientation = orientation.value_or(1);
            break;
        }
    return header;
}

// Finds how far down the picture the damage begins, not how much of it is damaged. It reads
// coefficients without making pixels, and returns 0 when nothing was noted or the row count is
// unknown.
int jpeg_damage_percent(QByteArrayView jpeg)
{
    jpeg_decompress_struct info{};
    damage_trap damage;
    catch_jpeg_errors(info, damage.trap);
    // Must follow catch_jpeg_errors, which installs the plain warning handler that this one
    // replaces.
    damage.trap.manager.emit_message = note_damage;
    damage.info = &info;
    jpeg_create_decompress(&info);
    long rows = 0;
    if (setjmp(damage.trap.back) == 0) {
        jpeg_mem_src(&info, bytes_of(jpeg), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        rows = static_cast<long>(info.total_iMCU_rows);
        jpeg_read_coefficients(&info);
    } else if (damage.first_row < 0) {
        // A fatal error without an earlier warning counts as damage at the row the library had
        // reached.
        damage.first_row = static_cast<long>(info.input_iMCU_row);
        rows = static_cast<long>(info.total_iMCU_rows);
    }
    jpeg_destroy_decompress(&info);
    if (rows <= 0 || damage.first_row < 0)
        return 0;
    // A 4:2:0 picture 3000 high has 188 unit rows; damage first seen at row 94 gives 94 * 100 /
    // 188 = 50. The cap keeps damage noted after the last row below 100.
    return static_cast<int>(std::min<long>(99, damage.first_row * 100 / rows));
}

// The header must be the one read from this same source, as its orientation and progressive flag
// steer the work. The caller's wish is asked for between the long steps, since none of them can be
// interrupted; a stopped, damaged or refused picture comes back without bytes.
jpeg_kept keep_jpeg_whole(QByteArrayView source, const jpeg_header& header, const QByteArray& thumbnail,
                          const std::function<bool()>& wanted, bool lossless_only)
{
    jpeg_kept kept;
    kept.size = upright_size(header.size, header.orientation);
    const std::optional<std::vector<jpeg_segment>> segments = jpeg_extra_segments(source);
    if (!segments)
        return failed(QStringLiteral("not a JPEG picture"));
    const tj_handle transformer(tjInitTransform());
    // There is no handle to ask, so null asks for the library's error outside any handle.
    if (!transformer.handle)
        return failed(QString::fromUtf8(tjGetErrorStr2(nullptr)));
    if (!wanted()) {
        kept.outcome = jpeg_keeping::stopped;
        return kept;
    }

    tjtransform transform{};
    transform.op = upright_transform(header.orientation);
    // PERFECT makes the library refuse a turn that would leave partial edge blocks out of place,
    // instead of doing it inexactly. COPYNONE leaves the source's markers out, because
    // carried_segments supplies them.
    transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE | (header.progressive ? TJXOPT_PROGRESSIVE : 0);
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (tjDecompressHeader3(transformer.handle, bytes_of(source), static_cast<unsigned long>(source.size()), &width,
                            &height, &subsampling, &colours) != 0)
        return failed(QString::fromUtf8(tjGetErrorStr2(transformer.handle)));
    transform_buffer& buffer = this_threads_buffer();
    // A negative subsampling is sized as 4:4:4, the one with the most colour samples per pixel.
    const unsigned long bound = tjBufSize(width, height, subsampling < 0 ? TJSAMP_444 : subsampling);
    if (bound == static_cast<unsigned long>(-1) || !buffer.reserve(bound))
        return failed(QStringLiteral("no memory for the picture"));
    unsigned char* out = buffer.data;
    unsigned long out_size = buffer.size;
    // NOREALLOC keeps the library writing into this thread's buffer, which therefore has to hold
    // the worst case beforehand; out_size comes back as the bytes used.
    const int result = tjTransform(transformer.handle, bytes_of(source), static_cast<unsigned long>(source.size()), 1,
                                   &out, &out_size, &transform, TJFLAG_NOREALLOC);
    if (!wanted()) {
        kept.outcome = jpeg_keeping::stopped;
        return kept;
    }
    QByteArray coded;
    if (result == 0) {
        kept.outcome = jpeg_keeping::lossless;
        // Copied, because the next picture on this thread overwrites the buffer.
        coded = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(out_size));
    } else if (tjGetErrorCode(transformer.handle) == TJERR_WARNING) {
        kept.outcome = jpeg_keeping::damaged;
        kept.damaged_percent = jpeg_damage_percent(source);
        return kept;
    } else if (transform.op != TJXOP_NONE &&
               std::strstr(tjGetErrorStr2(transformer.handle), "not perfect") != nullptr) {
        // Encoding anew loses quality, which lossless_only forbids, and encoded_anew works only in
        // grey or RGB, so four-channel pictures are turned down too.
        if (lossless_only || colours == TJCS_CMYK || colours == TJCS_YCCK) {
            kept.outcome = jpeg_keeping::not_taken;
            return kept;
        }
        const tj_handle decoder(tjInitDecompress());
        if (!decoder.handle)
            return failed(QStringLiteral("no decoder"));
        coded = encoded_anew(decoder.handle, source, header, kept.problem);
        if (coded.isEmpty())
            return failed(kept.problem);
        kept.outcome = jpeg_keeping::encoded_anew;
    } else {
        return failed(QString::fromUtf8(tjGetErrorStr2(transformer.handle)));
    }

    const std::vector<jpeg_segment> carried = carried_segments(*segments, kept.size, thumbnail);
    std::optional<QByteArray> whole = with_segments(coded, carried);
    // Measured with the segments in place, so a larger Exif or thumbnail counts towards the
    // growth. A picture encoded anew is left as it is.
    if (whole && kept.outcome == jpeg_keeping::lossless && whole->size() > jpeg_kept_growth * double(source.size())) {
        if (!wanted()) {
            kept.outcome = jpeg_keeping::stopped;
            return kept;
        }
        // Starts from the transformed data, so the turn is kept. The rewrite replaces the first
        // result only if it is really smaller, and its failure costs nothing but time.
        const QByteArray tighter = with_own_tables(coded);
        if (!tighter.isEmpty())
            if (std::optional<QByteArray> smaller = with_segments(tighter, carried); smaller && smaller->size() < whole->size())
                whole = std::move(smaller);
    }
    if (!whole)
        return failed(QStringLiteral("the transcoded picture cannot be read back"));
    kept.bytes = std::move(*whole);
    return kept;
}
