// The JPEG encoder of imports: Qt's writer's bytes from a picture's own rows, given up when
// no longer wanted, and where an encoding's image data begin.

#include "pictures/jpeg_encoder.h"
#include "pictures/picture_loading.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QTest>

namespace {

// Busy rows, so that every block codes differently and a wrong pixel order or a row out of
// place changes the bytes.
QImage busy_picture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 251, (x * 13 ^ y * 5) % 256));
    return picture;
}

// An empty array stands for a failed write, so a caller must rule that out before comparing bytes.
QByteArray written_by_qt(const QImage& picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    return writer.write(picture) ? bytes : QByteArray();
}

}  // namespace

class test_jpeg_encoder : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first test and before any data function.
    void initTestCase() { configure_picture_reading(); }

    // Qt Test pairs this with the test named without "_data" and runs that test once per row.
    // QFETCH there must repeat these column names and types.
    void the_bytes_are_those_of_qts_writer_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("dots_per_metre_x");
        QTest::addColumn<int>("dots_per_metre_y");
        // Sides off the 16-pixel blocks of 4:2:0 and off the encoder's bands of rows.
        QTest::newRow("odd sides, the screen's density") << QSize(61, 43) << 95 << 0 << 0;
        // 11811 dots per metre times 0.0254 is 299.9994, which rounds to 300 dots per inch.
        QTest::newRow("300 dpi") << QSize(200, 17) << 95 << 11811 << 11811;
        // These are 100 and 40 dots per centimetre. In inches the second would be 101.6, not a
        // whole number, and the unequal pair shows up swapped axes.
        QTest::newRow("per centimetre, unequal") << QSize(33, 90) << 95 << 10000 << 4000;
        QTest::newRow("one pixel, quality 75") << QSize(1, 1) << 75 << 0 << 0;
        // Larger than the room first made, so that the buffer grows on the way.
        QTest::newRow("grows") << QSize(300, 300) << 100 << 0 << 0;
    }
    void the_bytes_are_those_of_qts_writer()
    {
        QFETCH(QSize, size);
        QFETCH(int, quality);
        QFETCH(int, dots_per_metre_x);
        QFETCH(int, dots_per_metre_y);
        QImage picture = busy_picture(size);
        // Zero leaves the density the picture was created with. Only x is tested, so a row must
        // give both values or neither.
        if (dots_per_metre_x > 0) {
            picture.setDotsPerMeterX(dots_per_metre_x);
            picture.setDotsPerMeterY(dots_per_metre_y);
        }
        QVERIFY(jpeg_encoder_takes(picture));
        const jpeg_encoding ours = encode_jpeg(picture, quality, [] { return true; });
        QCOMPARE(ours.outcome, jpeg_encode_outcome::encoded);
        const QByteArray qts = written_by_qt(picture, quality);
        // Without this check a failed Qt write would surface below only as a puzzling difference
        // in size.
        QVERIFY(!qts.isEmpty());
        QCOMPARE(ours.bytes.size(), qts.size());
        QVERIFY(ours.bytes == qts);
    }

    void pictures_it_leaves_to_qts_writer_data()
    {
        QTest::addColumn<QImage>("picture");
        // The byte comparison test requires this same kind of picture to be accepted, so each row
        // below departs from it in one respect. Copies share pixels until changed, and rgb32
        // itself stays plain.
        const QImage rgb32 = busy_picture({20, 20});
        QImage with_text = rgb32;
        with_text.setText(QStringLiteral("Title"), QStringLiteral("Harbour"));
        QImage with_space = rgb32;
        with_space.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QTest::newRow("texts") << with_text;
        QTest::newRow("a colour space") << with_space;
        QTest::newRow("24 bits") << rgb32.convertToFormat(QImage::Format_RGB888);
        // qRgb makes every pixel opaque, so the refusal must come from the format, not from
        // finding a transparent pixel.
        QTest::newRow("alpha") << rgb32.convertToFormat(QImage::Format_ARGB32);
    }
    void pictures_it_leaves_to_qts_writer()
    {
        QFETCH(QImage, picture);
        QVERIFY(!jpeg_encoder_takes(picture));
    }

    void an_encode_no_longer_wanted_stops_between_bands()
    {
        const QImage picture = busy_picture({64, 200});
        int asked = 0;
        // The answers are yes, yes, no. A final count of 3 shows that the encoder asks repeatedly
        // and does not ask again once refused.
        const jpeg_encoding stopped = encode_jpeg(picture, 95, [&asked] { return ++asked < 3; });
        QCOMPARE(stopped.outcome, jpeg_encode_outcome::stopped);
        QVERIFY(stopped.bytes.isEmpty());
        QCOMPARE(asked, 3);
    }

    void a_side_over_the_librarys_limit_fails_with_its_reason()
    {
        // A single row keeps the picture small while its width passes the limit. The pixels are
        // never filled in, as only the failure matters.
        const QImage picture(70000, 1, QImage::Format_RGB32);
        const jpeg_encoding failed = encode_jpeg(picture, 95, [] { return true; });
        QCOMPARE(failed.outcome, jpeg_encode_outcome::failed);
        QVERIFY2(failed.problem.contains(QStringLiteral("65500")), qPrintable(failed.problem));
    }

    void where_the_image_data_begin_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("start");
        // Lengths are passed explicitly because a QByteArray built from a bare literal would end
        // at its first zero byte.
        const QByteArray soi("\xff\xd8", 2);
        const QByteArray app0("\xff\xe0\x00\x04\xaa\xbb", 6);
        const QByteArray sos("\xff\xda\x00\x02", 4);
        // The segment length of 4 counts its own two bytes plus AA BB. So 2 + 6 = 8 is the offset
        // of the FF DA marker itself.
        QTest::newRow("after a segment") << soi + app0 + sos << 8;
        QTest::newRow("fill bytes before the marker") << soi + app0 + QByteArray("\xff\xff", 2) + sos << 10;
        // A plain search would stop at offset 6, inside the segment; stepping over it by its
        // length gives 8.
        QTest::newRow("a length that holds FF DA") << soi + QByteArray("\xff\xe1\x00\x04\xff\xda", 6) + sos << 8;
        QTest::newRow("no start of image") << app0 + sos << -1;
        QTest::newRow("the end before any scan") << soi + app0 + QByteArray("\xff\xd9", 2) << -1;
        // The length claims 16 bytes, but only three remain, counting the length field.
        QTest::newRow("a segment cut short") << soi + QByteArray("\xff\xe0\x00\x10\xaa", 5) << -1;
        QTest::newRow("bytes between segments") << soi + app0 + QByteArray("\x00", 1) + sos << -1;
        const QByteArray encoded = encode_jpeg(busy_picture({16, 16}), 95, [] { return true; }).bytes;
        // A plain search gives the right answer only while no earlier segment contains FF DA.
        QTest::newRow("an encoding") << encoded << static_cast<int>(encoded.indexOf(QByteArray("\xff\xda", 2)));
    }
    void where_the_image_data_begin()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, start);
        // QCOMPARE wants both sides of one type, hence the conversion from the int column.
        QCOMPARE(jpeg_image_data_start(jpeg), qsizetype(start));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(test_jpeg_encoder)
#include "test_jpeg_encoder.moc"
