/*
 * Writes JPEGs into images/ below the current folder by two routes, so it has to run in an
 * archive's folder. One route decodes and encodes each picture again on a pool of two threads; the
 * other passes the compressed data through tjTransform on the calling thread, without ever making
 * pixels. In both, a picture that fails a step is passed over without a message and left out of
 * the count returned.
 */
#include "bench/bench_import_contenders.h"

#include "archive/picture_metadata.h"
#include "pictures/embedded_thumbnail.h"
#include "pictures/jpeg_encoder.h"
#include "pictures/picture_loading.h"
#include "pictures/upright_decode.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <turbojpeg.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr QSizeF picture_box{468, 317};
constexpr int quality_before = 95;

bool write_synced(const QString& path, const QByteArray& bytes)
{
    // The flush hands QFile's own buffer to the kernel, and fdatasync then waits for the disk. In
    // the other order the bytes still in that buffer would miss the sync. A short write counts as
    // a failure.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return ::fdatasync(file.handle()) == 0;
}

bool encode_anew(const QString& path)
{
    picture_metadata metadata = picture_metadata::read_from(path);
    std::optional<upright_picture> decoded = decode_upright(path, [] { return true; });
    if (!decoded || !decoded->ok())
        return false;
    const shown_picture fitted = fit_decoded(decoded->image, picture_box);
    const QByteArray thumbnail = embedded_thumbnail(fitted.image);
    jpeg_encoding jpeg = encode_jpeg(decoded->image, quality_before, [] { return true; });
    if (jpeg.outcome != jpeg_encode_outcome::encoded)
        return false;
    // Exiv2 given the part before the image data alone, the data joined on after, as before.
    const QSize size = decoded->image.size();
    // The size is taken before this because reset destroys the image. Freeing the pixels here
    // keeps them from adding to the memory of the copies made below.
    decoded.reset();
    const qsizetype data = jpeg_image_data_start(jpeg.bytes);
    if (data < 0)
        return false;
    // The part handed over reaches two bytes past the start of the image data, and those two are
    // cut off again before the joining. With data at 600, before holds bytes 0 to 601, the last
    // two of written are dropped, and the rest goes on from byte 600, so nothing is doubled.
    const QByteArray before = jpeg.bytes.first(data + 2);
    const QByteArray written = metadata.carried_into(before, size, thumbnail);
    QByteArray whole = written.first(written.size() - 2);
    whole.append(QByteArrayView(jpeg.bytes).sliced(data));
    return write_synced(QStringLiteral("images/") + QFileInfo(path).fileName(), whole);
}

}  // namespace

int import_encoding_anew(const QStringList& pictures)
{
    // Both pool threads add to the count, hence the atomic. blockingMap returns once the last
    // picture is done, so the load sees the final number.
    std::atomic<int> written{0};
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QtConcurrent::blockingMap(&pool, pictures, [&written](const QString& path) {
        if (encode_anew(path))
            ++written;
    });
    return written.load();
}

int transform_bound(const QStringList& pictures)
{
    int written = 0;
    tjhandle handle = tjInitTransform();
    std::vector<unsigned char> source;
    unsigned char* out = nullptr;
    unsigned long room = 0;
    for (const QString& path : pictures) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        source.resize(static_cast<std::size_t>(file.size()));
        file.read(reinterpret_cast<char*>(source.data()), file.size());
        int width = 0, height = 0, subsampling = 0, colours = 0;
        if (tjDecompressHeader3(handle, source.data(), source.size(), &width, &height, &subsampling, &colours) != 0)
            continue;
        // tjBufSize gives the largest size the result can have, so the buffer grows when a picture
        // needs more than the ones before it and is kept otherwise. The first round frees a null
        // pointer, which tjFree allows.
        if (tjBufSize(width, height, subsampling) > room) {
            tjFree(out);
            room = tjBufSize(width, height, subsampling);
            out = tjAlloc(static_cast<int>(room));
        }
        tjtransform transform{};
        transform.op = TJXOP_NONE;
        transform.options = TJXOPT_PERFECT;
        // tjTransform takes the room in size and leaves the written length there, so both
        // variables are set afresh for each picture. TJFLAG_NOREALLOC keeps it writing into the
        // buffer given.
        unsigned char* into = out;
        unsigned long size = room;
        if (tjTransform(handle, source.data(), source.size(), 1, &into, &size, &transform, TJFLAG_NOREALLOC) != 0)
            continue;
        QFile output(QStringLiteral("images/") + QFileInfo(path).fileName());
        if (output.open(QIODevice::WriteOnly) && output.write(reinterpret_cast<const char*>(into), qint64(size)) == qint64(size))
            ++written;
    }
    tjFree(out);
    tjDestroy(handle);
    return written;
}
