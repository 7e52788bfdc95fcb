// Every format people have, read wherever a picture is read: fitted into a box, a zoomed part,
// a thumbnail of the grid, the import's upright decode and the information panel. HEIF and
// AVIF, camera RAW, WebP, TIFF and GIF, each made here by its own library. And hostile files,
// each refused with its reason.
#include "archive/picture_information.h"
#include "pictures/picture_decoders.h"
#include "pictures/picture_format.h"
#include "pictures/picture_loading.h"
#include "pictures/picture_region.h"
#include "pictures/thumbnail_cache.h"
#include "pictures/upright_decode.h"
#include "tests/testing/bad_pictures.h"
#include "tests/testing/format_pictures.h"

#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QSizeF editor_box(468, 317);

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

QList<QPoint> corner_points(const QImage& image)
{
    const int x1 = image.width() / 8, x2 = image.width() * 7 / 8, y1 = image.height() / 8, y2 = image.height() * 7 / 8;
    return {QPoint(x1, y1), QPoint(x2, y1), QPoint(x1, y2), QPoint(x2, y2)};
}

// Which corner of the picture shows the red quarter: the turn it was decoded with.
QString red_corner(const QImage& image)
{
    const QStringList names{QStringLiteral("top left"), QStringLiteral("top right"), QStringLiteral("bottom left"),
                            QStringLiteral("bottom right")};
    const QList<QPoint> points = corner_points(image);
    for (int i = 0; i < points.size(); ++i)
        if (near(image.pixelColor(points[i]), QColor(220, 30, 30)))
            return names[i];
    return QStringLiteral("none");
}

// Whether a grey quarter shows green: a DNG's preview was shown, not its raw picture.
bool shows_preview(const QImage& image)
{
    for (const QPoint point : corner_points(image))
        if (near(image.pixelColor(point), QColor(90, 190, 90)))
            return true;
    return false;
}

QString corner_of(int orientation)
{
    switch (orientation) {
    case 3: return QStringLiteral("bottom right");
    case 6: return QStringLiteral("top right");
    case 8: return QStringLiteral("bottom left");
    default: return QStringLiteral("top left");
    }
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// Writes the picture of a row in its format; says whether it carries the camera's Exif.
bool write_kind(const QString& kind, const QString& path, int orientation, QSize stored)
{
    const QImage picture = quartered_picture(stored);
    if (kind == QLatin1String("heic") || kind == QLatin1String("avif")) {
        write_heif(path, picture, {kind == QLatin1String("avif") ? heif_codec::av1 : heif_codec::hevc, orientation});
        return false;
    }
    if (kind == QLatin1String("heic with thumbnail")) {
        // Exiv2 0.27 finds no Exif in the item locations libheif writes (phones write them in
        // a form it reads), so the panel is not asked for the camera here.
        write_heif(path, picture, {heif_codec::hevc, orientation, 48, true});
        return false;
    }
    if (kind.startsWith(QLatin1String("dng"))) {
        dng_options options;
        options.raw_size = stored;
        options.orientation = orientation;
        if (kind == QLatin1String("dng preview"))
            options.preview_size = stored * 2;
        write_dng(path, picture, options);
        return true;
    }
    if (kind == QLatin1String("animated webp")) {
        write_bytes(path, animated_webp(stored, QColor(220, 30, 30), QColor(30, 30, 220)));
        return false;
    }
    if (kind == QLatin1String("animated gif")) {
        QTemporaryDir folder;
        QFile gif(write_bad_pictures(folder.path()).animated_gif);
        if (gif.open(QIODevice::ReadOnly))
            write_bytes(path, gif.readAll());
        return false;
    }
    QImageWriter writer(path, kind.section(u' ', 0, 0).toLatin1());
    writer.setQuality(kind.endsWith(QLatin1String("lossless")) ? 100 : 85);
    const QImage stored_picture = kind == QLatin1String("tiff 16-bit") ? picture.convertToFormat(QImage::Format_RGBX64) : picture;
    if (!writer.write(stored_picture))
        qWarning("cannot write %s: %s", qPrintable(kind), qPrintable(writer.errorString()));
    return false;
}

}  // namespace

class test_formats : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(folder_.isValid());
        configure_picture_reading();
    }

    void the_first_bytes_name_heif_and_raw_data();
    void the_first_bytes_name_heif_and_raw();
    void every_format_read_everywhere_data();
    void every_format_read_everywhere();
    void hostile_files_are_refused_data();
    void hostile_files_are_refused();

private:
    QTemporaryDir folder_;
};

void test_formats::the_first_bytes_name_heif_and_raw_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("format");
    const auto row = [](const char* name, const char* bytes, int size, picture_format format) {
        QTest::newRow(name) << QByteArray(bytes, size) << int(format);
    };
    row("HEIC", "\0\0\0\x18" "ftypheic\0\0\0\0", 16, picture_format::heif);
    row("HEIF of brand mif1", "\0\0\0\x1c" "ftypmif1\0\0\0\0", 16, picture_format::heif);
    row("HEIC named only among the brands", "\0\0\0\x18" "ftypmp42\0\0\0\0heic", 20, picture_format::heif);
    row("AVIF", "\0\0\0\x20" "ftypavif\0\0\0\0", 16, picture_format::heif);
    row("an MP4 video", "\0\0\0\x18" "ftypmp42\0\0\0\0isom", 20, picture_format::unknown);
    row("a box that ends inside its brand", "\0\0\0\x0a" "ftypheic\0\0\0\0", 16, picture_format::unknown);
    row("Canon CR3", "\0\0\0\x18" "ftypcrx \0\0\0\x01", 16, picture_format::camera_raw);
    row("Fujifilm RAF", "FUJIFILMCCD-RAW 0201", 20, picture_format::camera_raw);
    row("Olympus ORF", "IIRO\x08\0\0\0\0\0\0\0\0\0\0\0", 16, picture_format::camera_raw);
    row("Panasonic RW2", "IIU\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16, picture_format::camera_raw);
    // A DNG, NEF or CR2 begins as any TIFF: only a look into the file tells (the table below).
    row("TIFF-like RAW", "II*\0\x08\0\0\0CR\x02\0\0\0\0\0", 16, picture_format::tiff);
}

void test_formats::the_first_bytes_name_heif_and_raw()
{
    QFETCH(QByteArray, first);
    QFETCH(int, format);
    QCOMPARE(int(format_of(first)), format);
    QCOMPARE(int(decoder_for(picture_format(format)).format), format);
}

void test_formats::every_format_read_everywhere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<bool>("from_preview");
    const QSize wide(96, 64);
    QTest::newRow("heic") << "heic" << 1 << wide << false;
    QTest::newRow("heic turned right") << "heic" << 6 << wide << false;
    QTest::newRow("heic of odd size, a grid") << "heic" << 1 << QSize(95, 63) << false;
    QTest::newRow("heic with thumbnail and camera") << "heic with thumbnail" << 3 << wide << false;
    QTest::newRow("avif") << "avif" << 1 << wide << false;
    QTest::newRow("avif turned left") << "avif" << 8 << wide << false;
    QTest::newRow("dng with preview") << "dng preview" << 1 << wide << true;
    QTest::newRow("dng with preview turned right") << "dng preview" << 6 << wide << true;
    QTest::newRow("dng, raw only") << "dng" << 1 << wide << false;
    QTest::newRow("dng, raw only, turned left") << "dng" << 8 << wide << false;
    QTest::newRow("webp lossy") << "webp" << 1 << wide << false;
    QTest::newRow("webp lossless") << "webp lossless" << 1 << wide << false;
    QTest::newRow("webp animated, first frame") << "animated webp" << 1 << wide << false;
    QTest::newRow("tiff 8-bit") << "tiff" << 1 << wide << false;
    QTest::newRow("tiff 16-bit") << "tiff 16-bit" << 1 << wide << false;
    QTest::newRow("gif animated, first frame") << "animated gif" << 1 << QSize(2, 2) << false;
}

void test_formats::every_format_read_everywhere()
{
    QFETCH(QString, kind);
    QFETCH(int, orientation);
    QFETCH(QSize, stored);
    QFETCH(bool, from_preview);
    // Named like something else: the first bytes choose the decoder, not the name.
    const QString path = folder_.filePath(QStringLiteral("picture.png"));
    const bool camera = write_kind(kind, path, orientation, stored);
    if (kind.startsWith(QLatin1String("dng")))
        QCOMPARE(int(format_of_file(path)), int(picture_format::camera_raw));
    const QSize upright = orientation >= 5 ? stored.transposed() : stored;
    const QString corner = corner_of(orientation);

    // The editor's box, the viewer's and the slideshow's alike.
    const shown_picture fitted = load_fitted(path, editor_box);
    QVERIFY2(fitted.ok(), qPrintable(fitted.problem));
    QCOMPARE(fitted.image.size(), fit_size(upright.width(), upright.height(), editor_box.width(), editor_box.height()));
    QCOMPARE(red_corner(fitted.image), corner);
    QCOMPARE(shows_preview(fitted.image), from_preview);

    // A zoomed part: the quarter of the picture that holds the red, at twice its size. Zoom
    // asks in the pixels of the picture as its header gives it (a RAW's preview may be larger
    // than its sensor's picture).
    const QSize shown = stored_picture_size(path);
    QCOMPARE(shown.width() * upright.height(), shown.height() * upright.width());
    const QSize half(shown.width() / 2, shown.height() / 2);
    const QPoint at(corner.contains(QLatin1String("right")) ? shown.width() - half.width() : 0,
                    corner.contains(QLatin1String("bottom")) ? shown.height() - half.height() : 0);
    const decoded_region part = load_region(path, QRect(at, half), half * 2);
    QVERIFY2(part.ok(), qPrintable(part.problem));
    QCOMPARE(part.image.size(), half * 2);
    QVERIFY(near(part.image.pixelColor(part.image.width() / 2, part.image.height() / 2), QColor(220, 30, 30)));

    // The grid's thumbnail.
    QTemporaryDir cache;
    const thumbnail small = thumbnail_for(path, 128, cache.path());
    QVERIFY(!small.image.isNull());
    QVERIFY(small.image.width() <= 128 && small.image.height() <= 128);
    QCOMPARE(red_corner(small.image), corner);

    // The import's decode, whole and upright.
    const std::optional<upright_picture> whole = decode_upright(path, [] { return true; });
    QVERIFY(whole && whole->ok());
    QCOMPARE(whole->image.size().width() * upright.height(), whole->image.size().height() * upright.width());
    QCOMPARE(red_corner(whole->image), corner);

    // The information panel.
    const picture_information information = read_picture_information(path);
    if (camera)
        QVERIFY2(information.values.contains(named_value{QStringLiteral("Camera"), QStringLiteral("Kestrel Optics KX-24")}),
                 qPrintable(information.note));
    QVERIFY(!information.note.contains(QLatin1String("damaged")));
}

void test_formats::hostile_files_are_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");  // a pattern: the reasons a refusal may give
    const auto dng = [](const dng_options& options) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("made.dng"));
        write_dng(path, quartered_picture(options.raw_size), options);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTest::newRow("heic cut short") << damaged_heif(heif_damage::cut_short) << "HEIF data is damaged";
    QTest::newRow("heic with a box past its end") << damaged_heif(heif_damage::box_past_the_end) << "HEIF data is damaged";
    QTest::newRow("heic claiming 30000 x 30000") << damaged_heif(heif_damage::claims_huge_size) << "larger than the 1024 MB";
    QTest::newRow("heic grid of 256 x 256 tiles") << damaged_heif(heif_damage::grid_of_65536) << "HEIF data is damaged";
    QTest::newRow("heic of a codec libheif lacks") << damaged_heif(heif_damage::unknown_codec) << "codec this system lacks";
    dng_options two_gigabytes;
    two_gigabytes.preview_size = two_gigabytes.raw_size;
    two_gigabytes.preview_claims = 0x80000000u;
    QTest::newRow("dng whose preview claims 2 GB") << dng(two_gigabytes) << "preview claims 2048 MB";
    dng_options huge;
    huge.claims_size = QSize(60000, 60000);
    QTest::newRow("dng claiming 60000 x 60000") << dng(huge) << "larger than";
    QTest::newRow("webp canvas of 100000 x 100000")
        << animated_webp(QSize(16, 16), Qt::red, Qt::blue, QSize(100000, 100000)) << "not a picture that can be read|damaged";
    QTest::newRow("tiff claiming 100000 x 100000") << tiff_claiming(QSize(100000, 100000)) << "too large to decode";
}

void test_formats::hostile_files_are_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = folder_.filePath(QStringLiteral("hostile.jpg"));
    write_bytes(path, bytes);
    const shown_picture fitted = load_fitted(path, editor_box);
    QVERIFY(fitted.image.isNull());
    const QRegularExpression reasons(reason);
    QVERIFY2(fitted.problem.contains(reasons), qPrintable(fitted.problem));
    const std::optional<upright_picture> whole = decode_upright(path, [] { return true; });
    QVERIFY(whole && whole->image.isNull());
    QVERIFY2(whole->problem.contains(reasons), qPrintable(whole->problem));
}

QTEST_GUILESS_MAIN(test_formats)
#include "test_formats.moc"
