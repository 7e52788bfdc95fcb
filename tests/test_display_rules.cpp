/*
 * Checks, through Qt Test, how archive records and their pictures are shown: how large a picture
 * is drawn, how it is decoded, refused or abandoned, which record a step leads to, and how rows
 * are written, searched and ordered. Most tests are pairs: a slot ending in _data fills a table of
 * rows, and the slot of the same name without the ending runs once per row, fetching the columns
 * by name. Picture tests write their files into a fresh work_dir and load them by relative name,
 * so the directory object has to exist before the first write and stay until the last read. Search
 * tests share one constant example store.
 */
#include "tests/testing/bad_pictures.h"
#include "tests/testing/fixture.h"
#include "tests/testing/records.h"
#include "tests/testing/widgets.h"
#include "ui/appearance.h"
#include "pictures/jpeg_decoder.h"
#include "ui/picture_label.h"
#include "pictures/picture_loading.h"
#include "ui/record_rows.h"
#include "ui/stepping.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Lets a whole record be a column of test data: addColumn and QFETCH carry values in a QVariant,
// which needs the type registered.
Q_DECLARE_METATYPE(archive_record)

namespace {

// The example store, newest first as the store lists it.
const archive_record record_c{12, "03.06.2025", "Lunar moon", "", "./images/c.jpg", 12};
// The three records are chosen to overlap: "moon" is in two titles, the digit 2 is in ids 12 and 2
// but not in 1, and every date holds a 2. A changed value here shifts the expected lists of the
// search tests.
const archive_record record_b{2, "12.05.2024", "Sea", "waves", "./images/b.jpg", 2};
const archive_record record_a{1, "01.05.2024", "Moon", "night", "./images/a.jpg", 1};
// Has to follow the three records, because objects in one source file are initialised in the order
// they are defined.
const std::vector<archive_record> example_store{record_c, record_b, record_a};

record_table example_table()
{
    return store::listed_records::of(example_store);
}

// Keeps the selection's own order, so comparing the result checks which records were found and
// also how they were sorted.
QStringList titles(const record_selection& records)
{
    QStringList result;
    for (std::size_t i = 0; i < records.size(); ++i)
        result << records.title(i);
    return result;
}

}  // namespace

// Qt Test finds the tests by their slot names. A test and its _data slot must be renamed together,
// or QFETCH finds no column and the test fails.
class test_display_rules : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so picture reading is configured for each of
    // them.
    void initTestCase() { configure_picture_reading(); }

    void fit_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        const QSizeF editor(468, 317);
        // The viewer boxes are real numbers: 1320 x 885 here, and about 939.1 x 629.6 for the
        // narrow one. The fit is computed from the unrounded box and then cut to whole pixels:
        // 4000x3000 in the narrow box is 629.64 * 4 / 3 = 839.5 wide, shown as 839.
        const QSizeF wide(88 * 15.0, 59 * 15.0);
        const QSizeF narrow(88 * (1366 / 128.0), 59 * (1366 / 128.0));
        QTest::newRow("editor 4000x3000") << editor << QSize(4000, 3000) << QSize(422, 317);
        QTest::newRow("editor 300x900") << editor << QSize(300, 900) << QSize(105, 317);
        QTest::newRow("editor 1920x1080") << editor << QSize(1920, 1080) << QSize(468, 263);
        // Picture and box have the same proportions, so limiting by width or by height must give
        // the same answer.
        QTest::newRow("editor equal is not wider") << editor << QSize(468, 317) << QSize(468, 317);
        QTest::newRow("editor scales up") << editor << QSize(100, 100) << QSize(317, 317);
        // Exact arithmetic would give 53, since the height already matches the box. The row pins
        // 52, so a change to rounding, or to the order of multiplying and dividing, shows up here.
        QTest::newRow("editor 53x317 rounds below") << editor << QSize(53, 317) << QSize(52, 317);
        // 317 / 4000 is about 0.08 pixels wide, which becomes 0. fit_size reports that as it is;
        // the "thin" row of the bad pictures expects loading to refuse such a picture.
        QTest::newRow("editor too thin") << editor << QSize(1, 4000) << QSize(0, 317);
        QTest::newRow("viewer 1920 4000x3000") << wide << QSize(4000, 3000) << QSize(1180, 885);
        QTest::newRow("viewer 1920 300x900") << wide << QSize(300, 900) << QSize(295, 885);
        QTest::newRow("viewer 1920 1920x1080") << wide << QSize(1920, 1080) << QSize(1320, 742);
        QTest::newRow("viewer 1920 3000x1000") << wide << QSize(3000, 1000) << QSize(1320, 440);
        QTest::newRow("viewer 1920 100x50") << wide << QSize(100, 50) << QSize(1320, 660);
        QTest::newRow("viewer 1366 4000x3000") << narrow << QSize(4000, 3000) << QSize(839, 629);
    }
    void fit()
    {
        QFETCH(QSizeF, box);
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        QCOMPARE(fit_size(picture.width(), picture.height(), box.width(), box.height()), shown);
    }

    void loading_decodes_to_the_exact_fit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("logical");
        QTest::newRow("jpeg, scaled while reading") << "big.jpg" << QSize(4000, 3000) << 1.0 << QSize(422, 317);
        QTest::newRow("jpeg, scaled up") << "small.jpg" << QSize(100, 100) << 1.0 << QSize(317, 317);
        QTest::newRow("png, read whole then scaled") << "wide.png" << QSize(1920, 1080) << 1.0 << QSize(468, 263);
        // The fit is made in logical pixels and multiplied afterwards: 422x317 at ratio 2 is
        // 844x634. Fitting into the doubled box instead would give 634 * 4 / 3 = 845 wide, and the
        // size check would fail.
        QTest::newRow("jpeg on a HiDPI screen") << "hidpi.jpg" << QSize(4000, 3000) << 2.0 << QSize(422, 317);
        QTest::newRow("bmp") << "tall.bmp" << QSize(300, 900) << 1.0 << QSize(105, 317);
    }
    void loading_decodes_to_the_exact_fit()
    {
        QFETCH(QString, name);
        QFETCH(QSize, stored);
        QFETCH(qreal, ratio);
        QFETCH(QSize, logical);
        work_dir dir(work_dir::setup::empty);
        write_test_picture(name, stored);
        const shown_picture shown = load_fitted(name, QSizeF(468, 317), ratio);
        // The reason is printed on failure; the size checks below would otherwise only report an
        // empty image.
        QVERIFY2(shown.ok(), qPrintable(shown.problem));
        QCOMPARE(shown.image.size(), logical * ratio);
        // Dividing the pixel size by the image's own ratio must return the logical size, which
        // fails if the ratio was not set on the image.
        QCOMPARE(shown.image.deviceIndependentSize().toSize(), logical);
        // The yellow mark of the top-left corner survives the scaling, so the picture is not garbage.
        const QColor corner = shown.image.pixelColor(1, 1);
        QVERIFY2(corner.red() > 180 && corner.green() > 180 && corner.blue() < 90, qPrintable(corner.name()));
    }

    void a_jpeg_decodes_at_the_smallest_scale_that_covers_the_box_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("at_least");
        QTest::addColumn<int>("eighths");
        // Scales are counted in eighths. 1/8 gives 750x500, too small for 1320x880, while 2/8
        // gives 1500x1000, the first that covers it.
        QTest::newRow("24 MP into the 1920 viewer") << QSize(6000, 4000) << QSize(1320, 880) << 2;
        QTest::newRow("12 MP into the editor") << QSize(4000, 3000) << QSize(422, 317) << 1;
        // A quarter of 4000x3000 is 1000x750, one pixel short on both sides, so the next step of
        // 3/8 is needed.
        QTest::newRow("just past a quarter") << QSize(4000, 3000) << QSize(1001, 751) << 3;
        // Scaled sides are rounded up: 4001 / 8 = 500.1 becomes 501 and 3001 / 8 = 375.1 becomes
        // 376, so 1/8 just covers the box. Rounding down would wrongly ask for 2/8.
        QTest::newRow("a side rounded up covers") << QSize(4001, 3001) << QSize(501, 376) << 1;
        // No scale covers the box, so the answer stays at the full 8/8; enlarging is left to a
        // later step.
        QTest::newRow("smaller than the box") << QSize(100, 100) << QSize(317, 317) << 8;
        QTest::newRow("exactly the stored size") << QSize(4000, 3000) << QSize(4000, 3000) << 8;
    }
    void a_jpeg_decodes_at_the_smallest_scale_that_covers_the_box()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, at_least);
        QFETCH(int, eighths);
        QCOMPARE(jpeg_scale_eighths(stored, at_least), eighths);
    }

    void a_jpeg_decode_asks_between_bands_and_stops_at_the_first_no_data()
    {
        QTest::addColumn<int>("no_at");  // the question answered no; 0: always yes
        QTest::newRow("wanted throughout") << 0;
        QTest::newRow("dropped before the first band") << 1;
        QTest::newRow("dropped after two bands") << 3;
        QTest::newRow("dropped before the last band") << 24;
    }
    void a_jpeg_decode_asks_between_bands_and_stops_at_the_first_no()
    {
        QFETCH(int, no_at);
        work_dir dir(work_dir::setup::empty);
        write_test_picture(QStringLiteral("big.jpg"), {4000, 3000});
        int asked = 0;
        // The answer is no only at question no_at and yes again afterwards. A decoder that ignored
        // the no would go on asking and push the count past no_at. With no_at 0 the answer is
        // never no, because the count is already 1 at the first question.
        const jpeg_decode jpeg = decode_jpeg(QStringLiteral("big.jpg"), {422, 317}, [&] { return ++asked != no_at; });
        // 1/8 scale: 500 x 375, 24 bands of 16 rows; asked once before them and once before each.
        const int bands = (375 + jpeg_band_rows - 1) / jpeg_band_rows;
        // When nothing stops the decode, there is one question more than there are bands. 375 rows
        // make 23 full bands of 16 and a last one of 7 rows, hence the rounding up above.
        if (no_at == 0) {
            QCOMPARE(jpeg.outcome, jpeg_outcome::decoded);
            QCOMPARE(asked, bands + 1);
            QCOMPARE(jpeg.image.size(), QSize(500, 375));
            const QColor corner = jpeg.image.pixelColor(1, 1);
            QVERIFY2(corner.red() > 180 && corner.green() > 180 && corner.blue() < 90, qPrintable(corner.name()));
        } else {
            // A stop has its own outcome, apart from a file that cannot be handled, and leaves no
            // half-filled image behind.
            QCOMPARE(jpeg.outcome, jpeg_outcome::stopped);
            QCOMPARE(asked, no_at);
            QVERIFY(jpeg.image.isNull());
        }
    }

    // The decoder reads the file in parts of 64 KB: segments it skips that span several parts,
    // and a file that ends in the middle of one, are read as a whole read would read them.
    void a_jpeg_is_read_in_parts_data()
    {
        QTest::addColumn<int>("skipped_kb");  // application segments the decoder passes over
        QTest::addColumn<int>("kept_percent");  // of the file's bytes
        QTest::addColumn<int>("outcome");
        QTest::newRow("whole") << 0 << 100 << int(jpeg_outcome::decoded);
        QTest::newRow("200 KB of segments passed over") << 200 << 100 << int(jpeg_outcome::decoded);
        // A file that ends too soon must come back as not_handled, with no partial picture passed
        // off as decoded.
        QTest::newRow("cut short") << 0 << 60 << int(jpeg_outcome::not_handled);
        QTest::newRow("cut short after segments") << 200 << 90 << int(jpeg_outcome::not_handled);
    }
    void a_jpeg_is_read_in_parts()
    {
        QFETCH(int, skipped_kb);
        QFETCH(int, kept_percent);
        QFETCH(int, outcome);
        work_dir dir(work_dir::setup::empty);
        write_test_picture(QStringLiteral("big.jpg"), {4000, 3000});
        QFile original(QStringLiteral("big.jpg"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray whole = original.readAll();
        // Makes sure that even the row without added segments spans more than three 64 KB parts; a
        // smaller test picture would let this test pass without reading across a boundary.
        QVERIFY(whole.size() > 3 * 64 * 1024);
        // The first two bytes are the JPEG start marker. The added segments must come right after
        // it, and the rest of the file follows them.
        QByteArray bytes = whole.left(2);
        // Segments are added in steps of 60 KB until the request is met, so 200 gives four
        // segments, 240 KB in all.
        for (int kb = 0; kb < skipped_kb; kb += 60) {
            const QByteArray payload(60 * 1024, 'k');
            // A JPEG segment's length counts its own two bytes but not the marker: 61440 + 2 =
            // 61442, stored high byte first as 0xF0 0x02. The field is 16 bits wide, so the
            // payload has to stay below 64 KB.
            const int length = static_cast<int>(payload.size()) + 2;
            bytes += QByteArray("\xff\xe9", 2) + char(length >> 8) + char(length & 0xff) + payload;
        }
        bytes += whole.mid(2);
        // The share is taken of the lengthened file. The original is over 192 KB, so the 240 KB of
        // segments are less than 60% of the total, and a cut at 90% falls after them, in the
        // original's own bytes.
        bytes.truncate(bytes.size() * kept_percent / 100);
        QFile written(QStringLiteral("parts.jpg"));
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(bytes);
        written.close();

        const auto always = [] { return true; };
        const jpeg_decode read = decode_jpeg(QStringLiteral("parts.jpg"), {500, 375}, always);
        QCOMPARE(int(read.outcome), outcome);
        // Rows that expect not_handled are finished here, as there is no image to compare.
        if (read.outcome != jpeg_outcome::decoded)
            return;
        // The untouched file, decoded at the same size, is the reference. Every pixel must be
        // equal, so a byte lost or repeated at a part boundary is noticed even when the decode
        // itself succeeds.
        const jpeg_decode plain = decode_jpeg(QStringLiteral("big.jpg"), {500, 375}, always);
        QCOMPARE(plain.outcome, jpeg_outcome::decoded);
        QCOMPARE(read.image.size(), QSize(500, 375));
        QVERIFY(read.image == plain.image);
    }

    void a_decode_no_longer_wanted_gives_nothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("no_at");
        QTest::newRow("jpeg, at once") << "photo.jpg" << 1;
        QTest::newRow("jpeg, in the middle") << "photo.jpg" << 10;
        QTest::newRow("png, at its first read") << "photo.png" << 1;
        QTest::newRow("png, after some reads") << "photo.png" << 3;
        QTest::newRow("bmp, at its first read") << "photo.bmp" << 1;
    }
    void a_decode_no_longer_wanted_gives_nothing()
    {
        QFETCH(QString, name);
        QFETCH(int, no_at);
        work_dir dir(work_dir::setup::empty);
        write_test_picture(name, {2400, 1800});
        int asked = 0;
        // Unlike the band test, the answer stays no from question no_at onwards. How often a
        // reader still asks after the first no is left open, so the count below is only checked to
        // be at least no_at.
        const auto stopped = load_fitted_unless_stopped(name, QSizeF(468, 317), 1.0, [&] { return ++asked < no_at; });
        // An abandoned load gives no result at all, which is different from a shown_picture that
        // carries a problem to display.
        QVERIFY(!stopped);
        QVERIFY(asked >= no_at);
        // Loading the same file without a stop must work, which shows that the empty result came
        // from the answer and not from a bad file.
        const auto whole = load_fitted_unless_stopped(name, QSizeF(468, 317), 1.0, [] { return true; });
        QVERIFY(whole && whole->ok());
        QCOMPARE(whole->image.size(), QSize(422, 317));
    }

    void a_picture_beyond_the_decoders_limit_is_refused_in_one_line_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("limit_mb");
        QTest::addColumn<QSize>("box");
        // The box is as large as the picture, so decoding at a reduced scale cannot help: 1200 x
        // 1200 pixels at 4 bytes are about 5.5 MB against a limit of 1 MB.
        QTest::newRow("jpeg whose fit is over the limit") << "big.jpg" << QSize(1200, 1200) << 1 << QSize(1200, 1200);
        QTest::newRow("png over the limit") << "big.png" << QSize(1200, 1200) << 1 << QSize(1200, 1200);
        QTest::newRow("30000 x 30000 colour png, read whole") << "flat.png" << QSize(30000, 30000) << 1024 << QSize(30000, 30000);
        // At one byte a pixel this picture would take about 858 MB, under the limit of 1024 MB,
        // and it must still be refused. At four bytes a pixel it would need about 3433 MB.
        QTest::newRow("30000 x 30000 grey png") << "grey.png" << QSize(30000, 30000) << 1024 << QSize(1320, 885);
    }
    void a_picture_beyond_the_decoders_limit_is_refused_in_one_line()
    {
        QFETCH(QString, name);
        QFETCH(QSize, stored);
        QFETCH(int, limit_mb);
        QFETCH(QSize, box);
        work_dir dir(work_dir::setup::empty);
        if (name.startsWith(QStringLiteral("flat")) || name.startsWith(QStringLiteral("grey")))
            write_flat_png(name, stored, name.startsWith(QStringLiteral("flat")) ? 3 : 1);
        else
            write_test_picture(name, stored);
        configure_picture_reading();
        // The limit belongs to the whole process, not to one reader. It is put back before the
        // first check, because a failing QVERIFY or QCOMPARE returns from the test at once and
        // would leave the row's small limit in force for later tests.
        QImageReader::setAllocationLimit(limit_mb);
        const shown_picture shown = load_fitted(name, box);
        QImageReader::setAllocationLimit(picture_allocation_limit_mb);
        QVERIFY(!shown.ok());
        QCOMPARE(shown.problem, QStringLiteral("it cannot be decoded (it is too large to decode (over %1 MB))").arg(limit_mb));
    }

    void stretching_fills_the_size_whatever_the_proportions()
    {
        work_dir dir(work_dir::setup::empty);
        write_test_picture(QStringLiteral("square.jpg"), {500, 500});
        // A proportional fit of this square would be 629x629; stretching must fill 939x629
        // exactly.
        const shown_picture shown = load_stretched(QStringLiteral("square.jpg"), {939, 629});
        QVERIFY(shown.ok());
        QCOMPARE(shown.image.size(), QSize(939, 629));
    }

    void bad_pictures_show_a_reason_or_a_correct_fit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("shown");  // empty: the placeholder with a reason
        // decode_jpeg answers not_handled for a JPEG that is cut short, yet load_fitted must still
        // give a picture of the normal fitted size for a truncated one.
        QTest::newRow("truncated jpeg") << "truncated" << QSize(422, 317);
        QTest::newRow("zero bytes") << "zero" << QSize();
        QTest::newRow("text named .jpg") << "text" << QSize();
        QTest::newRow("png claiming 50000x50000") << "huge" << QSize();
        QTest::newRow("1 x 4000") << "thin" << QSize();
        QTest::newRow("cmyk jpeg") << "cmyk" << QSize(468, 312);
        QTest::newRow("16-bit png") << "deep" << QSize(468, 312);
        QTest::newRow("animated gif") << "gif" << QSize(317, 317);
        QTest::newRow("missing file") << "missing" << QSize();
        QTest::newRow("empty path") << "empty" << QSize();
        QTest::newRow("a folder") << "folder" << QSize();
    }
    void bad_pictures_show_a_reason_or_a_correct_fit()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, shown);
        work_dir dir(work_dir::setup::empty);
        const bad_picture_files files = write_bad_pictures(dir.path());
        const QMap<QString, QString> paths{
            {"truncated", files.truncated_jpeg}, {"zero", files.zero_bytes}, {"text", files.text_as_jpeg},
            {"huge", files.huge_png_header}, {"thin", files.one_by_4000}, {"cmyk", files.cmyk_jpeg},
            {"deep", files.png_16_bit}, {"gif", files.animated_gif}, {"missing", dir.path("gone.jpg")},
            {"empty", QString()}, {"folder", dir.path()}};
        // A kind that is not in the map gives an empty path, which looks just like the "empty"
        // row, so the keys must match the kinds of the data slot exactly.
        const QString path = paths.value(kind);

        const shown_picture picture = load_fitted(path, QSizeF(468, 317));
        // A default QSize is -1 x -1 and counts as empty, which is how the rows mark a picture
        // that must be refused.
        if (shown.isEmpty()) {
            QVERIFY(!picture.ok());
            QVERIFY(picture.image.isNull());
        } else {
            QVERIFY2(picture.ok(), qPrintable(picture.problem));
            QCOMPARE(picture.image.size(), shown);
        }

        picture_label label(QSize(468, 317));
        label.show_picture(picture, path);
        // The label keeps its size whether it holds a smaller picture or the placeholder text, so
        // the layout around it does not move.
        QCOMPARE(label.size(), QSize(468, 317));
        QCOMPARE(label.shows_placeholder(), shown.isEmpty());
        if (shown.isEmpty()) {
            QVERIFY(label.text().contains(picture.problem));
            // The placeholder names the file beside the reason, except where the path is empty and
            // there is no name to give.
            if (!path.isEmpty())
                QVERIFY(label.text().contains(QFileInfo(path).fileName()));
        }
    }

    void a_broken_picture_gives_one_line_with_a_plain_reason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The length is given because the data holds zero bytes; without it the array would end at
        // the first one.
        QTest::newRow("a JPEG start, then no picture") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00garbage", 18)
                                                        << "it is not a picture that can be read (not a JPEG picture";
        // A well-formed table segment with no picture after it: the length 0x0043 is 67, made of
        // its own 2 bytes, 1 table byte and the 64 appended values. The end marker follows
        // directly, so the reader finds no damage, only the lack of an image.
        QTest::newRow("JPEG data with no image") << QByteArray("\xff\xd8\xff\xdb\x00\x43\x00", 7).append(64, '\x10').append("\xff\xd9", 2)
                                                  << "not a JPEG picture: the data holds no image";
        QTest::newRow("text named .jpg") << QByteArray("holiday notes") << "it is not a picture that can be read (unknown format)";
        // libpng reports this one itself; its line must not reach the error output beside ours.
        QByteArray png;
        {
            // The buffer lives only inside this block, so the PNG is completely written before the
            // row below takes its first half.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            test_picture({300, 200}).save(&buffer, "PNG");
        }
        QTest::newRow("a PNG cut in half") << png.left(png.size() / 2) << "the file ends early";
    }
    void a_broken_picture_gives_one_line_with_a_plain_reason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        work_dir dir(work_dir::setup::empty);
        // Each row is stored under the .jpg name, the halved PNG too, so the reason has to come
        // from the content and not from the extension.
        QFile file(QStringLiteral("broken.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        quiet_picture_readers();
        picture_label label(QSize(468, 317));
        QString errors;
        {
            // Captures descriptor 2, the error output, so lines printed by the image libraries
            // themselves are counted too. The text is taken after settled, and the block ends the
            // capture before the checks, whose own messages must not land in it.
            captured_output err(2);
            label.show_file(QStringLiteral("broken.jpg"), QSizeF(468, 317), "resize");
            settled(&label);
            errors = err.text();
        }
        QCOMPARE(errors.count(u'\n'), 1);
        QVERIFY2(errors.startsWith(QStringLiteral("kestrova: resize: cannot show \"broken.jpg\": ")), qPrintable(errors));
        QVERIFY2(errors.contains(reason), qPrintable(errors));
        QVERIFY2(!errors.contains(QStringLiteral("Unknown error")) && !errors.contains(QStringLiteral("qt.gui")), qPrintable(errors));
        // Splitting at ": " leaves the program, the action and the file in parts 0 to 2.
        // Everything from part 3 on is the reason, including further colons as in "not a JPEG
        // picture: the data holds no image". The label must show that same reason.
        QVERIFY(label.text().contains(errors.section(QStringLiteral(": "), 3).trimmed()));
    }

    void every_stored_format_keeps_its_colours_when_fitted_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("1-bit palette PNG") << int(QImage::Format_Mono) << "two.png";
        QTest::newRow("8-bit palette PNG") << int(QImage::Format_Indexed8) << "palette.png";
        QTest::newRow("8-bit grey PNG") << int(QImage::Format_Grayscale8) << "grey.png";
        QTest::newRow("16-bit grey PNG") << int(QImage::Format_Grayscale16) << "grey16.png";
        QTest::newRow("16-bit RGB PNG") << int(QImage::Format_RGBX64) << "deep.png";
        QTest::newRow("16-bit RGBA PNG") << int(QImage::Format_RGBA64) << "deep-alpha.png";
        QTest::newRow("8-bit RGBA PNG") << int(QImage::Format_ARGB32) << "alpha.png";
        QTest::newRow("JPEG") << int(QImage::Format_RGB32) << "photo.jpg";
        // -1 is no QImage format; it tells the test to copy the prepared CMYK file instead of
        // saving a converted image.
        QTest::newRow("CMYK JPEG") << -1 << "cmyk.jpg";
    }
    void every_stored_format_keeps_its_colours_when_fitted()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        work_dir dir(work_dir::setup::empty);
        if (format < 0) {
            QFile::copy(write_bad_pictures(dir.path()).cmyk_jpeg, name);
        } else {
            // A fine two-colour check in the middle third on a plain ground: shrunk by four,
            // the middle of the fitted picture must show the check's mean colour (a smooth
            // scale that stays in two colours draws noise there) and its corner the ground's.
            QImage source(1600, 1200, QImage::Format_RGB32);
            source.fill(QColor(30, 60, 200));
            for (int y = 400; y < 800; ++y)
                for (int x = 533; x < 1067; ++x)
                    source.setPixelColor(x, y, (x + y) % 2 ? QColor(250, 250, 250) : QColor(10, 10, 10));
            const auto stored = static_cast<QImage::Format>(format);
            // Going down to two colours, the default dithering would scatter dots over the plain
            // ground. A threshold turns the ground into one solid colour, so its corner has a
            // definite expected value.
            const QImage converted = stored == QImage::Format_Mono ? source.convertToFormat(stored, Qt::ThresholdDither)
                                                                     : source.convertToFormat(stored);
            QVERIFY(converted.save(name));
        }
        // The expected colours are read back from the stored file and not taken from the source,
        // because a palette, grey or JPEG file has already changed them.
        const QImage original = QImage(name).convertToFormat(QImage::Format_RGB32);
        const shown_picture fitted = load_fitted(name, QSizeF(468, 317));
        QVERIFY2(fitted.ok(), qPrintable(fitted.problem));
        const double scale = double(original.width()) / fitted.image.width();
        // The centre lies in the checked area and the point at one tenth lies on the plain ground.
        for (const QPointF at : {QPointF(0.5, 0.5), QPointF(0.1, 0.1)}) {
            // The mean of the block of the original that one fitted pixel stands for.
            const QPoint fitted_at(int(at.x() * fitted.image.width()), int(at.y() * fitted.image.height()));
            double r = 0, g = 0, b = 0;
            int count = 0;
            // With 1600x1200 fitted to 422x317 the scale is about 3.79, so fitted row 158 stands
            // for original rows 599 to 601. One scale serves both directions because the fit keeps
            // the proportions.
            for (int y = int(fitted_at.y() * scale); y < int((fitted_at.y() + 1) * scale); ++y)
                for (int x = int(fitted_at.x() * scale); x < int((fitted_at.x() + 1) * scale); ++x, ++count) {
                    const QColor c = original.pixelColor(x, y);
                    r += c.red();
                    g += c.green();
                    b += c.blue();
                }
            const QColor want(int(r / count), int(g / count), int(b / count));
            const QColor got = fitted.image.pixelColor(fitted_at);
            const int distance = qAbs(want.red() - got.red()) + qAbs(want.green() - got.green()) + qAbs(want.blue() - got.blue());
            // The distance is summed over three channels. A block of 3x3 check pixels holds five
            // of one colour and four of the other, so its mean is 116 or 143 instead of 130, a
            // distance of up to 42. A pixel left at 10 or 250 would be over 300 away.
            QVERIFY2(distance <= 60, qPrintable(QStringLiteral("%1 instead of %2").arg(got.name(), want.name())));
        }
    }

    void position_text_data()
    {
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 of 1") << 1 << 1 << "1(1)";
        QTest::newRow("2 of 5") << 2 << 5 << "2(5)";
        QTest::newRow("12 of 12") << 12 << 12 << "12(12)";
    }
    void position_text()
    {
        QFETCH(int, p);
        QFETCH(int, n);
        QFETCH(QString, text);
        // The leading :: is needed: inside the class the plain name means this test slot, not the
        // function under test.
        QCOMPARE(::position_text(p, n), text);
    }

    void step_states_data()
    {
        QTest::addColumn<step_state>("state");
        QTest::addColumn<step_state>("expected");
        // The fields are the counter text, whether back and next are enabled, and the positions
        // they lead to, where 0 means no target. Without a record both buttons are enabled but
        // lead nowhere; after a reset they are disabled.
        QTest::newRow("no record") << no_record_state() << step_state{"Images", true, true, 0, 0};
        QTest::newRow("reset") << reset_state() << step_state{"Images", false, false, 0, 0};
        QTest::newRow("1 of 1") << position_state(1, 1) << step_state{"1(1)", false, false, 0, 0};
        QTest::newRow("1 of 3") << position_state(1, 3) << step_state{"1(3)", false, true, 0, 2};
        QTest::newRow("2 of 3") << position_state(2, 3) << step_state{"2(3)", true, true, 1, 3};
        QTest::newRow("3 of 3") << position_state(3, 3) << step_state{"3(3)", true, false, 2, 0};
    }
    void step_states()
    {
        QFETCH(step_state, state);
        QFETCH(step_state, expected);
        QCOMPARE(state, expected);
    }

    void the_pictures_a_key_can_reach_are_decoded_ahead_next_first_data()
    {
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<int>("p");
        QTest::addColumn<QStringList>("ahead");
        const QStringList three{"a", "b", "c"};
        const QStringList six{"a", "b", "c", "d", "e", "f"};
        QTest::newRow("first of three: next, then End") << three << 1 << QStringList{"b", "c"};
        // Positions count from 1. The order is next, back, Home, End, leaving out the current
        // picture and repeats: from "b" these are c, a, a, c, which leaves c and a.
        QTest::newRow("middle of three: each once") << three << 2 << QStringList{"c", "a"};
        QTest::newRow("last of three: back, then Home") << three << 3 << QStringList{"b", "a"};
        QTest::newRow("one picture: nothing") << QStringList{"a"} << 1 << QStringList();
        QTest::newRow("middle of six: next, back, Home, End") << six << 3 << QStringList{"d", "b", "a", "f"};
        QTest::newRow("second of six") << six << 2 << QStringList{"c", "a", "f"};
    }
    void the_pictures_a_key_can_reach_are_decoded_ahead_next_first()
    {
        QFETCH(QStringList, pictures);
        QFETCH(int, p);
        QFETCH(QStringList, ahead);
        QCOMPARE(neighbours_of(pictures, p), ahead);
    }

    void step_buttons_press_only_with_a_target()
    {
        QWidget window;
        auto* back = new QPushButton(QStringLiteral("Back"), &window);
        auto* counter = new QLabel(&window);
        auto* next = new QPushButton(QStringLiteral("Next"), &window);
        step_controls steps(back, counter, next, &window);
        QSignalSpy stepped(&steps, &step_controls::step_to);

        // Before the first show call the controls already look like no_record_state: both buttons
        // can be clicked, but without a target a click must not emit step_to.
        QCOMPARE(counter->text(), QStringLiteral("Images"));
        QVERIFY(back->isEnabled() && next->isEnabled());
        back->click();
        next->click();
        QCOMPARE(stepped.count(), 0);

        steps.show(position_state(2, 3));
        QCOMPARE(counter->text(), QStringLiteral("2(3)"));
        next->click();
        back->click();
        QCOMPARE(stepped.count(), 2);
        // The signal carries the position to go to, not a direction: from 2 of 3, next sends 3 and
        // back sends 1.
        QCOMPARE(stepped.at(0).at(0).toInt(), 3);
        QCOMPARE(stepped.at(1).at(0).toInt(), 1);

        // Only the text changes here, so the next click still emits, using the target set by
        // position_state(2, 3).
        steps.show_counter(QStringLiteral("Images"));
        next->click();
        QCOMPARE(stepped.count(), 3);  // the buttons keep their targets

        steps.show(reset_state());
        QVERIFY(!back->isEnabled() && !next->isEnabled());
    }

    void rows_read_back_as_six_values_data()
    {
        QTest::addColumn<archive_record>("record");
        QTest::addColumn<QString>("row");
        QTest::newRow("plain") << archive_record{7, "01.05.2024", "Moon", "night", "./images/a.jpg", 7}
                               << "7 01.05.2024 Moon night ./images/a.jpg 7";
        // A value is quoted when it holds a blank or is empty. Without the quotes an empty content
        // would vanish and the row would read back as fewer than six values.
        QTest::newRow("blanks and two paths")
            << archive_record{2, "12.05.2024", "Sea trip", "", "./images/a.jpg, ./images/b.jpg", 2}
            << "2 12.05.2024 \"Sea trip\" \"\" \"./images/a.jpg, ./images/b.jpg\" 2";
        QTest::newRow("line breaks, quotes and backslashes")
            << archive_record{3, "01.01.2025", "say \"hi\"", "line 1\nline 2\r\n\tend\\", "p", 3}
            << "3 01.01.2025 \"say \\\"hi\\\"\" \"line 1\\nline 2\\r\\n\\tend\\\\\" p 3";
        QTest::newRow("all empty") << archive_record{4, "", "", "", "", 4} << "4 \"\" \"\" \"\" \"\" 4";
        QTest::newRow("non-latin") << archive_record{5, "05.11.2024", "Łódź nocą", "月", "./images/ż.jpg", 5}
                                   << "5 05.11.2024 \"Łódź nocą\" 月 ./images/ż.jpg 5";
    }
    void rows_read_back_as_six_values()
    {
        QFETCH(archive_record, record);
        QFETCH(QString, row);
        QCOMPARE(row_text(record), row);
        // A row must stay on one line even if the content has line breaks, so these are written as
        // escapes.
        QVERIFY(!row.contains(u'\n'));
        const auto values = row_values(row);
        QVERIFY(values);
        const std::array<QString, 6> expected{QString::number(record.id), record.date, record.title,
                                              record.content, record.picture, QString::number(record.oid)};
        // Reading back must return the original text, with quotes and escapes undone. The id and
        // oid come back as text like the other four values.
        QCOMPARE(*values, expected);
    }

    void searches_and_orders_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // The editor fills each result at the top (oldest first); the chooser at the end.
        QTest::newRow("editor moon") << true << "moon" << QStringList{"Moon", "Lunar moon"};
        QTest::newRow("editor MOON") << true << "MOON" << QStringList{"Moon", "Lunar moon"};
        // Ids 2 and 12 match, but "Moon" with id 1 does not, although its date holds a 2: the
        // editor leaves dates out of its search. The chooser row for "2" finds all three through
        // their dates.
        QTest::newRow("editor 2 matches ids") << true << "2" << QStringList{"Sea", "Lunar moon"};
        QTest::newRow("editor ignores dates") << true << "2024" << QStringList{};
        QTest::newRow("editor empty lists all") << true << "" << QStringList{"Moon", "Sea", "Lunar moon"};
        QTest::newRow("editor refresh words") << true << "Search by the title or dateM" << QStringList{};
        QTest::newRow("chooser 2024") << false << "2024" << QStringList{"Sea", "Moon"};
        QTest::newRow("chooser 2") << false << "2" << QStringList{"Lunar moon", "Sea", "Moon"};
        QTest::newRow("chooser dot") << false << "." << QStringList{"Lunar moon", "Sea", "Moon"};
        QTest::newRow("chooser moon") << false << "moon" << QStringList{"Lunar moon", "Moon"};
        QTest::newRow("chooser empty lists all") << false << "" << QStringList{"Lunar moon", "Sea", "Moon"};
        QTest::newRow("chooser sea") << false << "SEA" << QStringList{"Sea"};
    }
    void searches_and_orders()
    {
        QFETCH(bool, editor);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        record_list_model model;
        if (editor)
            model.fill(editor_search(example_table(), text), fill_order::at_top);
        else
            model.fill(chooser_search(example_table(), text), fill_order::at_end);
        // The model is compared, not the search result, because the fill order decides half of the
        // outcome: at_top puts each record above the one before and so reverses the store's
        // newest-first order.
        QCOMPARE(titles(model.records()), shown);
    }

    void unicode_titles_match_lower_cased()
    {
        const std::vector<archive_record> records{{1, "01.01.2025", "ŁÓDŹ NOCĄ", "", "p", 1},
                                                  {2, "01.01.2025", "ΟΔΥΣΣΕΙΑ", "", "p", 2}};
        const auto table = store::listed_records::of(records);
        // The search text is lower case and the titles upper case in Polish and Greek, so a
        // comparison that folds only ASCII letters finds nothing.
        QCOMPARE(titles(editor_search(table, QStringLiteral("łódź"))), QStringList{"ŁÓDŹ NOCĄ"});
        QCOMPARE(titles(chooser_search(table, QStringLiteral("οδυσσεια"))), QStringList{"ΟΔΥΣΣΕΙΑ"});
    }

    void a_row_gives_back_its_record_and_a_fill_is_one_reset()
    {
        record_list_model model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        std::vector<archive_record> many;
        // Built from the highest id down, like the store's order, so that filling at the top has
        // to bring id 1 to row 0.
        for (int id = 100000; id >= 1; --id)
            many.push_back({id, "01.01.2025", QStringLiteral("record %1").arg(id), "", "p", id});
        model.fill(many, fill_order::at_top);
        // One reset for 100000 records means attached views refresh once; a signal for each row
        // would make a large fill slow.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 100000);
        QCOMPARE(model.record_at(0).id, 1);

        // The second fill must replace the first completely, so row 0 now belongs to the single
        // match.
        model.fill(chooser_search(example_table(), QStringLiteral("sea")), fill_order::at_end);
        QCOMPARE(model.record_at(0), record_b);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), row_text(record_b));
    }
};

// Supplies main with the application object that the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(test_display_rules)
#include "test_display_rules.moc"
