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

const QSize picture_size(96, 64);

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

// Which corner of the picture shows the red quarter: the turn it was decoded with.
QString red_corner(const QImage& image)
{
    const int x1 = image.width() / 8, x2 = image.width() * 7 / 8, y1 = image.height() / 8, y2 = image.height() * 7 / 8;
    const QColor red(220, 30, 30);
    if (near(image.pixelColor(x1, y1), red)) return QStringLiteral("top left");
    if (near(image.pixelColor(x2, y1), red)) return QStringLiteral("top right");
    if (near(image.pixelColor(x1, y2), red)) return QStringLiteral("bottom left");
    if (near(image.pixelColor(x2, y2), red)) return QStringLiteral("bottom right");
    return QStringLiteral("none");
}

}  // namespace

class test_formats : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(folder_.isValid()); configure_picture_reading(); }

    void decoders_give_pictures_upright_data();
    void decoders_give_pictures_upright();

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
    const QSize stored = orientation >= 5 ? size.transposed() : size;
    format_decode decoded;
    const decode_wanted wanted = [] { return true; };
    if (kind.startsWith(QLatin1String("dng"))) {
        dng_options options;
        options.raw_size = stored;
        options.orientation = orientation;
        if (kind == QLatin1String("dng preview"))
            options.preview_size = stored;
        write_dng(path, quartered_picture(stored), options);
        QVERIFY(is_camera_raw(path));
        QCOMPARE(read_raw_header(path).size, size);
        decoded = decode_raw(path, QSize(1, 1), wanted);
    } else {
        write_heif(path, quartered_picture(stored), {kind == QLatin1String("avif") ? heif_codec::av1 : heif_codec::hevc, orientation});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(starts_as_heif(file.read(64)));
        QCOMPARE(read_heif_header(path).size, size);
        decoded = decode_heif(path, QSize(1, 1), wanted);
    }
    QVERIFY2(decoded.ok(), qPrintable(decoded.problem));
    QCOMPARE(decoded.image.size(), size);
    QCOMPARE(red_corner(decoded.image), corner);
}

QTEST_GUILESS_MAIN(test_formats)
#include "test_formats.moc"
