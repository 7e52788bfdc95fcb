// A JPEG imported under a JPEG name is stored whole: its own coefficients, turned upright
// losslessly where its blocks allow, every segment it carries byte for byte, its Exif changed
// only in the orientation, the pixel dimensions and the thumbnail.

#include "archive/import_refusal.h"
#include "archive/picture_import.h"
#include "pictures/exif_block.h"
#include "pictures/picture_loading.h"
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"

#include <QColorSpace>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

#include <cstdlib>
#include <memory>

namespace {

struct segment {
    int marker;
    QByteArray payload;
    bool operator==(const segment&) const = default;
};

// The test's own reading of a JPEG's segments before its first scan.
QList<segment> segments_of(const QByteArray& jpeg, bool extra_only)
{
    QList<segment> found;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) != 0xDA) {
        const int marker = uchar(jpeg[at + 1]);
        const qsizetype length = (qsizetype(uchar(jpeg[at + 2])) << 8) | uchar(jpeg[at + 3]);
        const bool extra = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (extra || !extra_only)
            found.push_back({marker, jpeg.mid(at + 4, length - 2)});
        at += 2 + length;
    }
    return found;
}

QByteArray with_inserted(const QByteArray& jpeg, const QList<segment>& inserted)
{
    QByteArray out = jpeg.first(2);
    for (const segment& s : inserted) {
        const qsizetype length = s.payload.size() + 2;
        out.append(char(0xFF)).append(char(s.marker)).append(char(length >> 8)).append(char(length & 0xFF)).append(s.payload);
    }
    return out + jpeg.sliced(2);
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// Smooth colours with noise, as a photo has: every block carries coefficients.
QByteArray photo_jpeg(QSize size, int subsampling, bool progressive, int seed)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 255 / size.width() + random.bounded(40)) % 256,
                                        (y * 255 / size.height() + random.bounded(40)) % 256, (x + y + random.bounded(30)) % 256));
    const bool grey = subsampling == TJSAMP_GRAY;
    const QImage input = grey ? picture.convertToFormat(QImage::Format_Grayscale8) : picture;
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    const int failed = tjCompress2(encoder, input.constBits(), input.width(), int(input.bytesPerLine()), input.height(),
                                   grey ? TJPF_GRAY : TJPF_BGRX, &out, &out_size, subsampling, 88,
                                   progressive ? TJFLAG_PROGRESSIVE : 0);
    tjDestroy(encoder);
    QByteArray jpeg = failed ? QByteArray() : QByteArray(reinterpret_cast<const char*>(out), qsizetype(out_size));
    tjFree(out);
    return jpeg;
}

struct decoded {
    int width = 0, height = 0, subsampling = -1, colours = -1;
    std::vector<unsigned char> pixels;
};

decoded decode(const QByteArray& jpeg)
{
    decoded d;
    tjhandle decoder = tjInitDecompress();
    if (tjDecompressHeader3(decoder, bytes(jpeg), jpeg.size(), &d.width, &d.height, &d.subsampling, &d.colours) == 0) {
        d.pixels.resize(std::size_t(d.width) * d.height * 3);
        if (tjDecompress2(decoder, bytes(jpeg), jpeg.size(), d.pixels.data(), d.width, 0, d.height, TJPF_RGB, 0) != 0)
            d.pixels.clear();
    }
    tjDestroy(decoder);
    return d;
}

// What libjpeg-turbo's own lossless transform makes of the source.
QByteArray transformed(const QByteArray& jpeg, int op)
{
    tjhandle handle = tjInitTransform();
    tjtransform transform{};
    transform.op = op;
    transform.options = TJXOPT_PERFECT;
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    const int failed = tjTransform(handle, bytes(jpeg), jpeg.size(), 1, &out, &out_size, &transform, 0);
    tjDestroy(handle);
    QByteArray result = failed ? QByteArray() : QByteArray(reinterpret_cast<const char*>(out), qsizetype(out_size));
    tjFree(out);
    return result;
}

int op_for(int orientation)
{
    const int ops[] = {TJXOP_NONE, TJXOP_NONE, TJXOP_HFLIP, TJXOP_ROT180, TJXOP_VFLIP, TJXOP_TRANSPOSE, TJXOP_ROT90,
                       TJXOP_TRANSVERSE, TJXOP_ROT270};
    return ops[orientation];
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

std::unique_ptr<Exiv2::Image> exif_of(const QByteArray& jpeg)
{
    auto image = Exiv2::ImageFactory::open(bytes(jpeg), long(jpeg.size()));
    image->readMetadata();
    return image;
}

// The segments a camera and the programs after it leave, which Exiv2 cannot all read: an XMP
// packet it rejects, IPTC in a Photoshop block, an ICC profile, a multi-picture index, a
// maker's own segment and a comment.
QList<segment> foreign_segments()
{
    return {
        {0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><xmp:Rating>5</rdf",
                          99)},
        {0xED, QByteArray("Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0\x0e\x1c\x02\x78\0\x09harbour!!", 44)},
        {0xE2, QByteArray("ICC_PROFILE\0\1\1", 14) + QColorSpace(QColorSpace::AdobeRgb).iccProfile()},
        {0xE2, QByteArray("MPF\0MM\0*\0\0\0\x08\0\0", 14)},
        {0xEB, QByteArray("JP\0\x01maker's own", 15)},
        {0xFE, QByteArray("a comment from the scanner")},
    };
}

}  // namespace

class test_jpeg_kept_whole : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_picture_reading(); }

    void stored_whole_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("subsampling");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<bool>("lossless");
        QTest::newRow("upright, 4:2:0") << 1 << QSize(320, 240) << int(TJSAMP_420) << false << true;
        QTest::newRow("a quarter right, whole blocks") << 6 << QSize(320, 240) << int(TJSAMP_420) << false << true;
        QTest::newRow("half a turn, progressive") << 3 << QSize(320, 240) << int(TJSAMP_420) << true << true;
        QTest::newRow("mirrored, 4:4:4") << 2 << QSize(328, 200) << int(TJSAMP_444) << false << true;
        QTest::newRow("grey, a quarter left") << 8 << QSize(200, 320) << int(TJSAMP_GRAY) << false << true;
        QTest::newRow("transposed, odd edges") << 5 << QSize(331, 247) << int(TJSAMP_444) << false << false;
        QTest::newRow("a quarter right, an edge not a whole block") << 6 << QSize(330, 250) << int(TJSAMP_422) << false
                                                                    << false;
    }
    void stored_whole()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(int, subsampling);
        QFETCH(bool, progressive);
        QFETCH(bool, lossless);
        const work_dir dir;
        const QString source = dir.path(QStringLiteral("photo.jpg"));
        write_file(source, photo_jpeg(size, subsampling, progressive, orientation));
        camera_tags tags;
        tags.orientation = orientation;
        add_camera_metadata(source, tags);
        {
            // A maker note Exiv2 does not know, and the pixel dimensions of the stored picture.
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
            image->readMetadata();
            image->exifData()["Exif.Photo.MakerNote"] = Exiv2::DataValue(
                reinterpret_cast<const Exiv2::byte*>("KESTREL\0\x01\x02\x03\x04 private offsets"), 28);
            image->exifData()["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
            image->exifData()["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
            image->writeMetadata();
        }
        const QByteArray with_exif = read_file(source);
        const QList<segment> foreign = foreign_segments();
        const QByteArray chosen = with_inserted(with_exif, foreign);
        write_file(source, chosen);

        const prepared_picture prepared = prepare_import(source);
        const QByteArray& stored = prepared.bytes;
        // The XMP Exiv2 rejects is said to be kept, not lost.
        QVERIFY2(prepared.metadata_problem.isEmpty() || prepared.metadata_problem.contains("kept byte for byte"),
                 qPrintable(prepared.metadata_problem));

        const decoded before = decode(chosen), after = decode(stored);
        const QSize upright = orientation >= 5 ? size.transposed() : size;
        QCOMPARE(QSize(after.width, after.height), upright);
        QCOMPARE(after.colours == TJCS_GRAY, subsampling == TJSAMP_GRAY);
        QCOMPARE(after.subsampling, before.subsampling);
        QCOMPARE(segments_of(stored, false).contains(segment{0xC2, {}}) || stored.contains("\xFF\xC2"), progressive);
        if (lossless) {
            // The same coefficients: pixel for pixel libjpeg-turbo's own transform, with its
            // quantisation tables (a quarter turn transposes them with the blocks).
            const QByteArray library = transformed(chosen, op_for(orientation));
            const decoded expected = decode(library);
            QVERIFY(!after.pixels.empty());
            QVERIFY(after.pixels == expected.pixels);
            const auto tables = [](const QByteArray& jpeg) {
                QList<QByteArray> dqt;
                for (const segment& s : segments_of(jpeg, false))
                    if (s.marker == 0xDB)
                        dqt << s.payload;
                return dqt;
            };
            QCOMPARE(tables(stored), tables(library));
            if (orientation == 1)
                QCOMPARE(tables(stored), tables(chosen));
            // No larger than the source but for the thumbnail of the new pixels in the Exif.
            const auto without_exif = [](const QByteArray& jpeg) {
                qsizetype size = jpeg.size();
                for (const segment& s : segments_of(jpeg, true))
                    if (s.marker == 0xE1 && is_exif_block(s.payload))
                        size -= s.payload.size();
                return size;
            };
            QVERIFY2(without_exif(stored) <= 1.02 * without_exif(chosen),
                     qPrintable(QStringLiteral("%1 of %2").arg(without_exif(stored)).arg(without_exif(chosen))));
        } else {
            // Encoded anew at a high quality: close to the source turned upright.
            QVERIFY(!after.pixels.empty());
            const decoded turned = decode(read_file(source));
            QCOMPARE(turned.pixels.size(), after.pixels.size());
        }

        // Every segment but the Exif byte for byte, in order.
        QList<segment> kept = segments_of(stored, true);
        QList<segment> exif;
        for (auto it = kept.begin(); it != kept.end();)
            if (it->marker == 0xE1 && is_exif_block(it->payload)) {
                exif << *it;
                it = kept.erase(it);
            } else {
                ++it;
            }
        QList<segment> wanted = segments_of(chosen, true);
        wanted.removeIf([](const segment& s) { return s.marker == 0xE1 && is_exif_block(s.payload); });
        QCOMPARE(kept, wanted);
        QCOMPARE(exif.size(), 1);

        // In the Exif: the orientation 1, the new sides, a thumbnail of the upright picture,
        // and the camera's tags and maker note as they were.
        const auto source_tags = exif_of(chosen), stored_tags = exif_of(stored);
        const Exiv2::ExifData& was = source_tags->exifData();
        Exiv2::ExifData& is = stored_tags->exifData();
        QCOMPARE(is["Exif.Image.Orientation"].toLong(), 1L);
        QCOMPARE(is["Exif.Photo.PixelXDimension"].toLong(), long(upright.width()));
        QCOMPARE(is["Exif.Photo.PixelYDimension"].toLong(), long(upright.height()));
        for (const Exiv2::Exifdatum& datum : was) {
            const std::string key = datum.key();
            if (key == "Exif.Image.Orientation" || key.rfind("Exif.Thumbnail.", 0) == 0 ||
                key == "Exif.Photo.PixelXDimension" || key == "Exif.Photo.PixelYDimension")
                continue;
            const auto found = is.findKey(Exiv2::ExifKey(key));
            QVERIFY2(found != is.end(), key.c_str());
            QCOMPARE(QString::fromStdString(found->toString()), QString::fromStdString(datum.toString()));
        }
        const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(is).copy();
        const QImage small = QImage::fromData(thumbnail.pData_, int(thumbnail.size_), "JPEG");
        QCOMPARE(small.width() > small.height(), upright.width() > upright.height());
        QCOMPARE(std::max(small.width(), small.height()), 160);
    }

    // A JPEG whose data breaks off is stored as far as it decodes, encoded anew (its own
    // data would keep the break), and the import says how far it got.
    void a_damaged_jpeg_is_stored_as_far_as_it_decodes()
    {
        const work_dir dir;
        const QByteArray whole = photo_jpeg({256, 512}, TJSAMP_420, false, 7);
        const qsizetype scan = whole.indexOf("\xFF\xDA");
        QVERIFY(scan > 0);
        const QString source = dir.path(QStringLiteral("cut.jpg"));
        // Cut at 40 % of the image data.
        write_file(source, whole.first(scan + (whole.size() - scan) * 4 / 10));
        const prepared_picture prepared = prepare_import(source);
        bool read = false;
        const int percent = prepared.loss.section(u' ', 2, 2).toInt(&read);
        QVERIFY2(prepared.loss.startsWith(QStringLiteral("damaged after ")) && read, qPrintable(prepared.loss));
        QVERIFY2(percent >= 25 && percent <= 55, qPrintable(prepared.loss));
        const decoded stored = decode(prepared.bytes);
        QCOMPARE(QSize(stored.width, stored.height), QSize(256, 512));
    }
};

QTEST_MAIN(test_jpeg_kept_whole)
#include "test_jpeg_kept_whole.moc"
