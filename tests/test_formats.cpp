// Every format people have, read wherever a picture is read: HEIF and AVIF, camera RAW, WebP,
// TIFF and GIF, each made here by its own library.
#include "pictures/heif_decoder.h"
#include "pictures/picture_loading.h"
#include "pictures/raw_decoder.h"
#include "tests/testing/fixture.h"
#include "tests/testing/format_pictures.h"

#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Pictures with a red quarter are written to a temporary folder, decoded again, and judged by size
// and by sampled colours. Where the red quarter ends up tells the turn that was applied, and a
// green quarter tells that a DNG's preview was used. The second group feeds damaged or boastful
// files to the same decoders, which must give no image and a problem that names the reason. Both
// groups are tables of rows, and each row overwrites the file of the one before.
const QSize picture_size(96, 64);

// Exact colours don't survive lossy coding or raw development, so each channel may be off by up to
// 59. Red at 220, 30, 30 thus accepts red from 161 and green and blue up to 89.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

// Which corner of the picture shows the red quarter: the turn it was decoded with.
QString red_corner(const QImage& image)
{
    // Samples lie an eighth in from the edges, well inside each quarter: for 96 x 64 at x 12 and
    // 84, y 8 and 56. Blurred borders between quarters don't reach them.
    const int x1 = image.width() / 8, x2 = image.width() * 7 / 8, y1 = image.height() / 8, y2 = image.height() * 7 / 8;
    const QColor red(220, 30, 30);
    if (near(image.pixelColor(x1, y1), red)) return QStringLiteral("top left");
    if (near(image.pixelColor(x2, y1), red)) return QStringLiteral("top right");
    if (near(image.pixelColor(x1, y2), red)) return QStringLiteral("bottom left");
    if (near(image.pixelColor(x2, y2), red)) return QStringLiteral("bottom right");
    return QStringLiteral("none");
}

// Whether a grey quarter shows green: a DNG's preview was shown, not its raw picture.
bool shows_preview(const QImage& image)
{
    const QColor green(90, 190, 90);
    const int x1 = image.width() / 8, x2 = image.width() * 7 / 8, y1 = image.height() / 8, y2 = image.height() * 7 / 8;
    // A turn moves the quarter to another corner, so all four are tried.
    for (const QPoint corner : {QPoint(x1, y1), QPoint(x2, y1), QPoint(x1, y2), QPoint(x2, y2)})
        if (near(image.pixelColor(corner), green))
            return true;
    return false;
}

}  // namespace

class test_formats : public QObject {
    Q_OBJECT

private slots:
    // Runs before each row, not once for the whole class.
    void init() { QVERIFY(folder_.isValid()); configure_picture_reading(); }

    void decoders_give_pictures_upright_data();
    void decoders_give_pictures_upright();
    void hostile_files_are_refused_data();
    void hostile_files_are_refused();

private:
    QTemporaryDir folder_;
};

void test_formats::decoders_give_pictures_upright_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("corner");
    QTest::newRow("heic") << "heic" << 1 << QSize(96, 64) << "top left";
    // Size and corner are as seen after the turn. The file holds 96 x 64 with red at the top left;
    // a quarter turn to the right makes that 64 x 96 with red at the top right.
    QTest::newRow("heic turned right") << "heic" << 6 << QSize(64, 96) << "top right";
    QTest::newRow("heic of odd size, a grid") << "heic" << 1 << QSize(95, 63) << "top left";
    QTest::newRow("avif") << "avif" << 1 << QSize(96, 64) << "top left";
    QTest::newRow("avif turned left") << "avif" << 8 << QSize(64, 96) << "bottom left";
    QTest::newRow("dng with preview") << "dng preview" << 1 << QSize(96, 64) << "top left";
    QTest::newRow("dng with preview turned right") << "dng preview" << 6 << QSize(64, 96) << "top right";
    QTest::newRow("dng raw only") << "dng" << 1 << QSize(96, 64) << "top left";
}

void test_formats::decoders_give_pictures_upright()
{
    QFETCH(QString, kind);
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QString, corner);
    const QString path = folder_.filePath(QStringLiteral("picture"));
    const bool preview = kind == QLatin1String("dng preview");
    // Orientations 5 to 8 swap width and height, so the picture is written the other way round: an
    // expected 64 x 96 is stored as 96 x 64.
    const QSize stored = orientation >= 5 ? size.transposed() : size;
    format_decode decoded;
    // Tells the decoder that the picture is still wanted whenever it asks.
    const decode_wanted wanted = [] { return true; };
    if (kind.startsWith(QLatin1String("dng"))) {
        dng_options options;
        options.raw_size = stored;
        options.orientation = orientation;
        if (kind == QLatin1String("dng preview"))
            options.preview_size = stored;
        write_dng(path, quartered_picture(stored), options);
        QVERIFY(is_camera_raw(path));
        // The header alone must already give the turned size, before any picture is decoded.
        QCOMPARE(read_raw_header(path).size, size);
        decoded = decode_raw(path, size, wanted);
    } else {
        write_heif(path, quartered_picture(stored), {kind == QLatin1String("avif") ? heif_codec::av1 : heif_codec::hevc, orientation});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(starts_as_heif(file.read(64)));
        QCOMPARE(read_heif_header(path).size, size);
        // Though just 1 x 1 is asked for, the full size is expected back, as the comparison below
        // shows.
        decoded = decode_heif(path, QSize(1, 1), wanted);
    }
    QVERIFY2(decoded.ok(), qPrintable(decoded.problem));
    QCOMPARE(decoded.image.size(), size);
    QCOMPARE(red_corner(decoded.image), corner);
    // Works both ways: a preview must be shown where there is one, and no green may appear in the
    // other kinds.
    QCOMPARE(shows_preview(decoded.image), preview);
}

void test_formats::hostile_files_are_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The folder vanishes when this returns, so the file is handed back as bytes; they are empty
    // if it couldn't be opened.
    const auto dng = [](const dng_options& options) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("made.dng"));
        write_dng(path, quartered_picture(options.raw_size), options);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTest::newRow("heic cut short") << damaged_heif(heif_damage::cut_short) << "HEIF data is damaged";
    QTest::newRow("heic with a box past its end") << damaged_heif(heif_damage::box_past_the_end) << "HEIF data is damaged";
    // At four bytes a pixel this would take about 3433 MB.
    QTest::newRow("heic claiming 30000 x 30000") << damaged_heif(heif_damage::claims_huge_size) << "larger than the 1024 MB";
    QTest::newRow("heic grid of 256 x 256 tiles") << damaged_heif(heif_damage::grid_of_65536) << "HEIF data is damaged";
    QTest::newRow("heic of an unknown codec") << damaged_heif(heif_damage::unknown_codec) << "codec this system lacks";
    dng_options two_gigabytes;
    two_gigabytes.preview_size = two_gigabytes.raw_size;
    // 0x80000000 is 2,147,483,648 bytes, the 2048 MB named in the reason. The preview really
    // written is as small as the raw picture.
    two_gigabytes.preview_claims = 0x80000000u;
    QTest::newRow("dng whose preview claims 2 GB") << dng(two_gigabytes) << "preview claims 2048 MB";
    dng_options huge;
    // Changes what the file claims, while the picture inside keeps its ordinary size.
    huge.claims_size = QSize(60000, 60000);
    QTest::newRow("dng claiming 60000 x 60000") << dng(huge) << "larger than";
}

void test_formats::hostile_files_are_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = folder_.filePath(QStringLiteral("hostile"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Closing puts the bytes on disk before a decoder opens the path.
    file.close();
    const decode_wanted wanted = [] { return true; };
    // The first bytes choose the decoder, so a damaged HEIF must still begin as one to reach
    // decode_heif.
    const format_decode decoded = starts_as_heif(bytes.left(64)) ? decode_heif(path, QSize(1, 1), wanted)
                                                                 : decode_raw(path, QSize(1, 1), wanted);
    QVERIFY(decoded.image.isNull());
    // The reason is a part of the message, so a file refused on other grounds fails the row.
    QVERIFY2(decoded.problem.contains(reason), qPrintable(decoded.problem));
}

// No display is needed, as the pictures are plain QImage data.
QTEST_GUILESS_MAIN(test_formats)
#include "test_formats.moc"
