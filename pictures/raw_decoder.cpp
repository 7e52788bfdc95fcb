/*
 * Reads camera RAW files through LibRaw, taking the cheapest source that serves the size asked
 * for. A decode opens the file, then weighs the embedded preview against the box and the camera's
 * full size; a preview that will do goes through the JPEG decoder and is turned here, otherwise
 * LibRaw develops the sensor data. Sizes are compared upright, while LibRaw reports them as
 * stored, so each passes through the flip first. A result carries a picture, a problem or a stop;
 * a preview with none of these sends the decode on to LibRaw.
 */
#include "pictures/raw_decoder.h"

#include "pictures/jpeg_decoder.h"
#include "pictures/upright_decode.h"

#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// LibRaw's flip, as it reports it for every camera: 0, 3 (half a turn), 5 (a quarter to the
// left) or 6 (a quarter to the right).
QImageIOHandler::Transformations flip_turn(int flip)
{
    switch (flip) {
    case 3: return QImageIOHandler::TransformationRotate180;
    case 5: return QImageIOHandler::TransformationRotate270;
    case 6: return QImageIOHandler::TransformationRotate90;
    default: return QImageIOHandler::TransformationNone;
    }
}

// These two flips exchange width and height; half a turn leaves them as they are.
bool turns_sideways(int flip)
{
    return flip == 5 || flip == 6;
}

QSize upright(QSize stored, int flip)
{
    return turns_sideways(flip) ? stored.transposed() : stored;
}

// An empty problem means the file was opened and has a picture size above zero both ways; callers
// check it before they use raw.
struct opened_raw {
    std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>();
    QString problem;
};

QString libraw_problem(int code)
{
    switch (code) {
    case LIBRAW_FILE_UNSUPPORTED: return QStringLiteral("not a camera RAW that can be read");
    case LIBRAW_TOO_BIG: return QStringLiteral("larger than the memory a picture may take");
    case LIBRAW_UNSUFFICIENT_MEMORY: return QStringLiteral("larger than the memory a picture may take");
    case LIBRAW_IO_ERROR: return QStringLiteral("the RAW data ends early or cannot be read");
    case LIBRAW_DATA_ERROR: return QStringLiteral("the RAW data is damaged");
    default: return QStringLiteral("the RAW data cannot be read (%1)").arg(QString::fromUtf8(libraw_strerror(code)));
    }
}

// Opening reads the file's description, not its pixels, which is enough for the header and for
// is_camera_raw; unpacking comes later.
opened_raw open_raw(const QString& path)
{
    opened_raw opened;
    // LibRaw's own allocations stay within the decoders' limit too.
    opened.raw->imgdata.params.max_raw_memory_mb = static_cast<unsigned>(std::max<qint64>(1, decode_limit_bytes() >> 20));
    const QByteArray name = QFile::encodeName(path);
    const int code = opened.raw->open_file(name.constData());
    if (code != LIBRAW_SUCCESS)
        opened.problem = libraw_problem(code);
    else if (opened.raw->imgdata.sizes.width == 0 || opened.raw->imgdata.sizes.height == 0)
        opened.problem = QStringLiteral("the RAW data is damaged (no picture size)");
    return opened;
}

QSize raw_size(const LibRaw& raw)
{
    return {raw.imgdata.sizes.width, raw.imgdata.sizes.height};
}

// The preview as the camera stored it (before its turn), when the file has one; whether it is
// a JPEG LibRaw says only once it is read.
QSize preview_size(const LibRaw& raw)
{
    const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
    if (t.tlength == 0)
        return {};
    return {t.twidth, t.theight};
}

// Why the embedded preview is refused before it is read, if it is: it claims more bytes than
// the file holds, or more than a picture may take.
std::optional<QString> preview_problem(const LibRaw& raw, qint64 file_size)
{
    // The length is the file's own claim, so it is tested before unpack_thumb reads the preview.
    const qint64 length = raw.imgdata.thumbnail.tlength;
    if (length > file_size)
        return QStringLiteral("its preview claims %1 MB, more than the file holds").arg(length >> 20);
    if (length > decode_limit_bytes())
        return over_limit_problem(preview_size(raw));
    return std::nullopt;
}

format_decode decoded_preview(LibRaw& raw, QSize at_least, const decode_wanted& wanted)
{
    const int flip = raw.imgdata.sizes.flip;
    if (const int code = raw.unpack_thumb(); code != LIBRAW_SUCCESS)
        return {{}, libraw_problem(code)};
    const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
    // Neither a picture, a problem nor a stop: decode_raw takes this as leave to go on to
    // decoded_raw.
    if (t.tformat != LIBRAW_THUMBNAIL_JPEG)
        return {{}, {}, false};
    // Wraps LibRaw's memory without copying it, so raw must outlive the JPEG decode.
    const QByteArray bytes = QByteArray::fromRawData(t.thumb, static_cast<qsizetype>(t.tlength));
    // The JPEG is still unturned, so the box is turned to match: with flip 6, a box of 1000 by
    // 1500 is asked for as 1500 by 1000.
    const QSize stored_at_least = turns_sideways(flip) ? at_least.transposed() : at_least;
    jpeg_decode jpeg = decode_jpeg_bytes(bytes, stored_at_least, wanted);
    switch (jpeg.outcome) {
    case jpeg_outcome::stopped: return {{}, {}, true};
    case jpeg_outcome::too_large: return {{}, over_limit_problem(preview_size(raw))};
    case jpeg_outcome::decoded: break;
    default: return {{}, QStringLiteral("the RAW's preview is damaged")};
    }
    QImage turned = turned_upright(jpeg.image, flip_turn(flip));
    if (turned.isNull())
        return {{}, over_limit_problem(preview_size(raw))};
    return {std::move(turned), {}};
}

// LibRaw calls this between stages; any answer but 0 makes it give up with
// LIBRAW_CANCELLED_BY_CALLBACK.
int stop_when_unwanted(void* data, LibRaw_progress, int, int)
{
    return (*static_cast<const decode_wanted*>(data))() ? 0 : 1;
}

format_decode decoded_raw(LibRaw& raw, QSize at_least, const decode_wanted& wanted)
{
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const QSize shown = upright(raw_size(raw), sizes.flip);
    // A picture of 6000 by 4000 is halved for a box of 3000 by 2000, but not for one 3001 wide.
    const bool half = shown.width() / 2 >= at_least.width() && shown.height() / 2 >= at_least.height();
    raw.imgdata.params.half_size = half ? 1 : 0;
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.output_bps = 8;
    // The sensor's samples (two bytes), LibRaw's working picture (four channels of two bytes)
    // and the result (three bytes), at once.
    const int divisor = half ? 2 : 1;
    // For 6000 by 4000 samples, all of them shown, this is 48 + 264 = 312 million bytes, or 48 +
    // 66 = 114 million at half size.
    const qint64 bytes = qint64(sizes.raw_width) * sizes.raw_height * 2 +
                         qint64(sizes.width / divisor) * (sizes.height / divisor) * (8 + 3);
    if (bytes > decode_limit_bytes())
        return {{}, over_limit_problem(shown)};
    // LibRaw keeps only the pointer, so wanted has to live until the processing below is over.
    raw.set_progress_handler(stop_when_unwanted, const_cast<decode_wanted*>(&wanted));
    int code = raw.unpack();
    if (code == LIBRAW_SUCCESS)
        code = raw.dcraw_process();
    // Tested before other failures, so that a cancelled decode is not reported as a damaged file;
    // a decode that finished after its picture was given up counts as stopped too.
    if (code == LIBRAW_CANCELLED_BY_CALLBACK || !wanted())
        return {{}, {}, true};
    if (code != LIBRAW_SUCCESS)
        return {{}, libraw_problem(code)};
    int error = 0;
    libraw_processed_image_t* made = raw.dcraw_make_mem_image(&error);
    if (!made)
        return {{}, libraw_problem(error)};
    // Memory from dcraw_make_mem_image must go back through dcraw_clear_mem, whichever return is
    // taken.
    const std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> held(made, LibRaw::dcraw_clear_mem);
    if (made->type != LIBRAW_IMAGE_BITMAP || made->colors != 3 || made->bits != 8)
        return {{}, QStringLiteral("the RAW data cannot be read (an unusual layout)")};
    QImage image(made->width, made->height, QImage::Format_RGB888);
    if (image.isNull())
        return {{}, over_limit_problem(QSize(made->width, made->height))};
    // LibRaw packs its rows, while QImage pads each to a multiple of four bytes: 5 pixels take 15
    // bytes there and 16 here. Hence the copy row by row. The picture is already upright, as
    // dcraw_process applies the flip itself.
    const qsizetype row = qsizetype(made->width) * 3;
    for (int y = 0; y < made->height; ++y)
        std::memcpy(image.scanLine(y), made->data + row * y, static_cast<std::size_t>(row));
    return {std::move(image), {}};
}

}  // namespace

bool starts_as_raw(const QByteArray& first_bytes)
{
    if (first_bytes.size() < 16)
        return false;
    const bool cr3 = first_bytes.mid(4, 8) == QByteArrayLiteral("ftypcrx ");
    const bool raf = first_bytes.startsWith("FUJIFILMCCD-RAW");
    const bool orf = first_bytes.startsWith("IIRO") || first_bytes.startsWith("IIRS") || first_bytes.startsWith("MMOR");
    // The literal keeps its closing zero byte as part of the match; a plain C string would end
    // before it and compare three bytes only.
    const bool rw2 = first_bytes.startsWith(QByteArrayLiteral("IIU\0"));
    return cr3 || raf || orf || rw2;
}

bool is_camera_raw(const QString& path)
{
    const opened_raw opened = open_raw(path);
    return opened.problem.isEmpty() && opened.raw->imgdata.idata.raw_count > 0;
}

format_header read_raw_header(const QString& path)
{
    const opened_raw opened = open_raw(path);
    if (!opened.problem.isEmpty())
        return {{}, opened.problem};
    return {upright(raw_size(*opened.raw), opened.raw->imgdata.sizes.flip), {}};
}

format_decode decode_raw(const QString& path, QSize at_least, const decode_wanted& wanted)
{
    // Spares opening the file for a request already given up.
    if (!wanted())
        return {{}, {}, true};
    opened_raw opened = open_raw(path);
    if (!opened.problem.isEmpty())
        return {{}, opened.problem};
    LibRaw& raw = *opened.raw;
    const QSize preview = upright(preview_size(raw), raw.imgdata.sizes.flip);
    const QSize whole = upright(raw_size(raw), raw.imgdata.sizes.flip);
    // The preview stands in for the picture when it covers the box, or, for the picture at its
    // own size, when it is nearly the camera's full size.
    const bool full_size = preview.width() * 10 >= whole.width() * 9 && preview.height() * 10 >= whole.height() * 9;
    const bool covers = preview.width() >= at_least.width() && preview.height() >= at_least.height();
    // A file without a preview has an empty size here and goes straight to LibRaw's decode.
    if (!preview.isEmpty() && (covers || full_size)) {
        // A refused preview ends the decode with its reason; the sensor data is not tried instead.
        if (const std::optional<QString> problem = preview_problem(raw, QFileInfo(path).size()))
            return {{}, *problem};
        format_decode preview_decode = decoded_preview(raw, at_least, wanted);
        // A preview that is not a JPEG (a few cameras store a bitmap) leaves it to LibRaw.
        if (preview_decode.ok() || preview_decode.stopped || !preview_decode.problem.isEmpty())
            return preview_decode;
    }
    return decoded_raw(raw, at_least, wanted);
}
