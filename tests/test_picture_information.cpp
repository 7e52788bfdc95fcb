// The rules that turn what a camera recorded into the information panel's words.
#include "archive/picture_information.h"

#include <QTest>

#include <functional>

class test_picture_information : public QObject {
    Q_OBJECT
private slots:
    // The functions under test run while this table is built, and each row holds the finished
    // text. texts() only compares, so a new rule needs just a row here.
    void texts_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Exif date") << date_taken_text("2024:07:14 10:31:07") << "2024-07-14 10:31:07";
        QTest::newRow("XMP date with zone") << date_taken_text("2024-07-14T10:31:07+02:00") << "2024-07-14 10:31:07";
        QTest::newRow("a date that is none") << date_taken_text("yesterday") << "yesterday";
        QTest::newRow("short exposure") << exposure_text(1.0 / 250) << "1/250 s";
        // 1.0 / 3 has no exact binary value, and the fraction must still come out whole.
        QTest::newRow("1/3 s") << exposure_text(1.0 / 3) << "1/3 s";
        QTest::newRow("long exposure") << exposure_text(2.5) << "2.5 s";
        QTest::newRow("whole seconds") << exposure_text(30) << "30 s";
        QTest::newRow("aperture") << aperture_text(5.6) << "f/5.6";
        QTest::newRow("whole aperture") << aperture_text(8) << "f/8";
        QTest::newRow("focal length") << focal_length_text(4.36) << "4.4 mm";
        // Five decimals, rounded: 48.858369 becomes 48.85837. The sign turns into the letter, so
        // the southern and western row shows no minus.
        QTest::newRow("north east") << place_text(48.858369, 2.294500) << "48.85837° N, 2.29450° E";
        QTest::newRow("south west") << place_text(-33.856784, -151.215297) << "33.85678° S, 151.21530° W";
        QTest::newRow("altitude") << altitude_text(35.4) << "35 m";
        QTest::newRow("below the sea") << altitude_text(-12) << "12 m below sea level";
        // -0.2 rounds to zero and must read neither "-0 m" nor "0 m below sea level".
        QTest::newRow("sea level") << altitude_text(-0.2) << "0 m";
        QTest::newRow("bytes") << file_size_text(900) << "900 bytes";
        // Units go by thousands: with 1024 to the kilobyte, 35000 bytes would read 34.2.
        QTest::newRow("kilobytes") << file_size_text(35000) << "35.0 kB";
        QTest::newRow("megabytes") << file_size_text(2450000) << "2.5 MB";
        // The tab and the control character after it together leave a single space.
        QTest::newRow("control characters") << shortened_value("KX\n24\t\x01mk II") << "KX 24 mk II";
        // The ellipsis counts towards the limit: value_length - 1 letters and the ellipsis make
        // value_length. A text of exactly that length, in the next row, stays whole.
        QTest::newRow("long value") << shortened_value(QString(5000, u'x')) << QString(value_length - 1, u'x') + QChar(0x2026);
        QTest::newRow("at the limit") << shortened_value(QString(value_length, u'x')) << QString(value_length, u'x');
    }

    void texts()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }
};

QTEST_MAIN(test_picture_information)
#include "test_picture_information.moc"
