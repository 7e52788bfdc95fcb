/*
 * Checks the arithmetic of showing a picture zoomed in a box, and that a part decoded on its own
 * has the pixels of that part of the whole. A zoom_view holds a scale and the place in the box of
 * the picture's top-left corner. From it follow the region to decode and the pixel size to decode
 * it to, which the later tests hand to the decoders. The number tests share the two constants
 * below; the tests that read files each work in a folder of their own.
 */
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"
#include "pictures/picture_decoders.h"
#include "pictures/jpeg_decoder.h"
#include "pictures/picture_region.h"
#include "pictures/picture_service.h"
#include "pictures/zoom_rules.h"

#include <QFile>
#include <QImageWriter>
#include <QTest>

#include <climits>
#include <cmath>

// Lets a zoom_view travel through the test tables: addColumn and QFETCH handle values by their Qt
// meta type.
Q_DECLARE_METATYPE(zoom_view)

namespace {

// A 6000 x 4000 photo in the viewer's box on a 1920-wide screen.
const QSizeF photo(6000, 4000);
// The width decides the fit: 1320 / 6000 = 0.22 is below 885 / 4000 = 0.22125. The fitted picture
// is then 1320 x 880, and the 5 pixels left over in height put its top at 2.5.
const QSizeF box(1320, 885);

// Waves of about 40 pixels in each channel, each its own way: a part decoded a few pixels off
// its place, or at another scale, differs from the whole picture's part everywhere.
QImage waves(QSize size)
{
    // Each channel stays between 28 and 228, so no wave is cut off at 0 or 255.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(128 + int(100 * std::sin(x / 6.0)), 128 + int(100 * std::sin(y / 7.0)),
                           128 + int(100 * std::sin((x + y) / 9.0)));
    }
    return image;
}

// The mean difference of the channels of two pictures of one size.
double mean_difference(const QImage& a, const QImage& b)
{
    // Brought to one layout, so that both can be read as QRgb. The sizes must already agree: the
    // loops follow the first picture and read the second at the same places.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

}  // namespace

// Qt Test calls the slot with the _data ending first, then runs the slot of the same name once for
// each row it added.
class test_zoom : public QObject {
    Q_OBJECT
private slots:
    // A step in multiplies by 1.25 and a step out by 0.8, unless that would pass 100 %, the fit or
    // the upper limit, where it stops. From 0.22 that gives 0.275 in, and out 0.176, which is held
    // at the fit of 0.2.
    void steps_stay_between_the_fit_and_eight_times_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("fit");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("at the fit") << 0.2 << 0.2 << 0.25 << 0.2;
        QTest::newRow("just above the fit") << 0.22 << 0.2 << 0.275 << 0.2;
        QTest::newRow("in stops at 100 %") << 0.9 << 0.2 << 1.0 << 0.72;
        QTest::newRow("at 100 %") << 1.0 << 0.2 << 1.25 << 0.8;
        QTest::newRow("out stops at 100 %") << 1.1 << 0.2 << 1.375 << 1.0;
        QTest::newRow("in stops at 8") << 7.0 << 0.2 << 8.0 << 5.6;
        QTest::newRow("at 8") << 8.0 << 0.2 << 8.0 << 6.4;
        // The upper limit is the larger of 8 and the fit, so a small picture whose fit is 10 has
        // no step in either direction.
        QTest::newRow("a small picture fitted past 8") << 10.0 << 10.0 << 10.0 << 10.0;
        QTest::newRow("fitted just below 100 %") << 0.9 << 0.9 << 1.0 << 0.9;
    }
    void steps_stay_between_the_fit_and_eight_times()
    {
        QFETCH(double, scale);
        QFETCH(double, fit);
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(zoomed_in(scale, fit), in);
        QCOMPARE(zoomed_out(scale, fit), out);
        QCOMPARE(clamp_scale(0.01, fit), fit);
        QCOMPARE(clamp_scale(100, fit), std::max(fit, 8.0));
    }

    void the_fit_scale()
    {
        QCOMPARE(fit_scale(photo, QSizeF(1320, 880)), 0.22);
        QCOMPARE(fit_scale(QSizeF(300, 900), QSizeF(295, 885)), 295 / 300.0);
        // A picture without a size has no ratio to work out; the scale is then 1.
        QCOMPARE(fit_scale(QSizeF(), QSizeF(10, 10)), 1.0);
    }

    void the_picture_never_leaves_a_gap_it_could_fill_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<zoom_view>("view");
        QTest::addColumn<QPointF>("clamped");
        QTest::newRow("gap left and above closed") << photo << zoom_view{1, {100, 100}} << QPointF(0, 0);
        // The origin may run from the box's side less the scaled picture's side up to 0: 1320 -
        // 6000 = -4680 across and 885 - 4000 = -3115 down.
        QTest::newRow("gap right and below closed") << photo << zoom_view{1, {-10000, -10000}} << QPointF(-4680, -3115);
        QTest::newRow("no gap stays") << photo << zoom_view{1, {-500, -700}} << QPointF(-500, -700);
        // At 0.2 the picture is 1200 x 800, smaller than the box both ways, so the origin asked
        // for is dropped: (1320 - 1200) / 2 = 60 and (885 - 800) / 2 = 42.5.
        QTest::newRow("smaller than the box: centred") << photo << zoom_view{0.2, {-300, 5}} << QPointF(60, 42.5);
        QTest::newRow("as wide as the box, flat") << QSizeF(3000, 500) << zoom_view{0.44, {-50, 0}} << QPointF(0, 332.5);
        // Each direction is settled alone. The picture is 3000 x 500 here: -100 lies within -1680
        // to 0 and stays, while the height is centred at (885 - 500) / 2 = 192.5.
        QTest::newRow("wider, flatter: across clamped, down centred")
            << QSizeF(6000, 1000) << zoom_view{0.5, {-100, 0}} << QPointF(-100, 192.5);
        QTest::newRow("wider, flatter, gap left") << QSizeF(6000, 1000) << zoom_view{0.5, {200, 9}} << QPointF(0, 192.5);
    }
    void the_picture_never_leaves_a_gap_it_could_fill()
    {
        QFETCH(QSizeF, picture);
        QFETCH(zoom_view, view);
        QFETCH(QPointF, clamped);
        const zoom_view result = clamp_view(view, picture, box);
        QCOMPARE(result.scale, view.scale);
        QCOMPARE(result.origin, clamped);
    }

    // The new origin is the point less its distance from the old origin times the ratio of the
    // scales. For the middle, 660 - 660 / 0.22 = -2340 across, and 442.5 - (442.5 - 2.5) / 0.22 =
    // -1557.5 down.
    void zooming_keeps_the_point_under_the_pointer_data()
    {
        QTest::addColumn<QPointF>("about");
        QTest::addColumn<QPointF>("origin");
        // From the fit (0.22, the picture 2.5 pixels below the box's top) to 100 %.
        QTest::newRow("the middle") << QPointF(660, 442.5) << QPointF(-2340, -1557.5);
        QTest::newRow("a point off the middle") << QPointF(220, 100) << QPointF(-780, -343.1818181818);
        // The pointer is above the fitted picture, so unclamped the top would land at 2.5 / 0.22 =
        // 11.36 and leave a gap; the clamp brings it to 0.
        QTest::newRow("the top-left corner: clamped") << QPointF(0, 0) << QPointF(0, 0);
        QTest::newRow("the bottom-right corner: clamped") << QPointF(1320, 885) << QPointF(-4680, -3115);
    }
    void zooming_keeps_the_point_under_the_pointer()
    {
        QFETCH(QPointF, about);
        QFETCH(QPointF, origin);
        const zoom_view fitted = centred_view(0.22, photo, box);
        QCOMPARE(fitted.origin, QPointF(0, 2.5));
        const zoom_view zoomed = zoom_about(fitted, 1.0, about, photo, box);
        QCOMPARE(zoomed.scale, 1.0);
        QVERIFY2(std::abs(zoomed.origin.x() - origin.x()) < 1e-6 && std::abs(zoomed.origin.y() - origin.y()) < 1e-6,
                 qPrintable(QStringLiteral("%1,%2").arg(zoomed.origin.x()).arg(zoomed.origin.y())));
        // And back: the same point again under the pointer, unless the clamp moved it.
        const zoom_view back = zoom_about(zoomed, 0.22, about, photo, box);
        // At 0.22 the picture fits in the box both ways, so the clamp alone sets the origin: 0
        // across, where it is exactly as wide, and 2.5 down, whichever point was held.
        QCOMPARE(back.origin, fitted.origin);
    }

    void panning_data()
    {
        QTest::addColumn<zoom_view>("view");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<QPointF>("origin");
        QTest::newRow("right") << zoom_view{1, {-2340, -1557.5}} << QPointF(100, 0) << QPointF(-2240, -1557.5);
        QTest::newRow("up and left") << zoom_view{1, {-2340, -1557.5}} << QPointF(-132, -88.5) << QPointF(-2472, -1646);
        QTest::newRow("past the corner") << zoom_view{1, {-2340, -1557.5}} << QPointF(5000, 5000) << QPointF(0, 0);
        QTest::newRow("at the fit nothing moves") << zoom_view{0.22, {0, 2.5}} << QPointF(100, 100) << QPointF(0, 2.5);
    }
    void panning()
    {
        QFETCH(zoom_view, view);
        QFETCH(QPointF, by);
        QFETCH(QPointF, origin);
        QCOMPARE(pan_view(view, by, photo, box).origin, origin);
    }

    // The visible part is the box taken back to picture pixels and cut to the picture. The region
    // adds a quarter of that width and height on each side, moves its edges outward to multiples
    // of 8 and is cut to the picture again.
    void the_part_in_view_and_the_part_to_decode_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<zoom_view>("view");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<QRect>("region");
        // Across, 2340 - 330 = 2010 goes down to 2008 and 3660 + 330 = 3990 up to 3992, so 1984
        // wide. Down, 1336.25 goes to 1336 and 2663.75 to 2664, so 1328 high.
        QTest::newRow("100 % in the middle") << photo << zoom_view{1, {-2340, -1557.5}} << QRectF(2340, 1557.5, 1320, 885)
                                             << QRect(2008, 1336, 1984, 1328);
        QTest::newRow("100 % at the corner") << photo << zoom_view{1, {0, 0}} << QRectF(0, 0, 1320, 885)
                                             << QRect(0, 0, 1656, 1112);
        QTest::newRow("the fit shows it all") << photo << zoom_view{0.22, {0, 2.5}} << QRectF(0, 0, 6000, 4000)
                                              << QRect(0, 0, 6000, 4000);
        // The far edges stay at 1001 and 701, which are no multiples of 8: the picture's end wins
        // over the rounding. The near ones are 341 - 165 = 176 and 258.5 - 110.625 = 147.875, down
        // to 144.
        QTest::newRow("200 %, odd sizes at the far edges")
            << QSizeF(1001, 701) << zoom_view{2, {-682, -517}} << QRectF(341, 258.5, 660, 442.5) << QRect(176, 144, 825, 557);
        QTest::newRow("50 %") << photo << zoom_view{0.5, {-1000, -500}} << QRectF(2000, 1000, 2640, 1770)
                              << QRect(1336, 552, 3968, 2664);
    }
    void the_part_in_view_and_the_part_to_decode()
    {
        QFETCH(QSizeF, picture);
        QFETCH(zoom_view, view);
        QFETCH(QRectF, visible);
        QFETCH(QRect, region);
        QCOMPARE(visible_part(view, picture, box), visible);
        QCOMPARE(region_to_decode(view, picture.toSize(), box), region);
    }

    // The pixels a part is decoded to at a scale, and the DCT scale M/8 the decoder takes for
    // them: the smallest that still covers them.
    void sizes_and_decoder_scales_for_a_scale_data()
    {
        // Each side is multiplied by the scale, taken as at most 1, and rounded to the nearest:
        // 1984 x 0.6 = 1190.4 gives 1190 and 1328 x 0.6 = 796.8 gives 797.
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<int>("eighths");
        QTest::newRow("800 %: the file's pixels") << 8.0 << QSize(1984, 1328) << 8;
        QTest::newRow("100 %") << 1.0 << QSize(1984, 1328) << 8;
        // 4/8 would give 992 columns, too few for 1190; 5/8 gives 1240, which covers them.
        QTest::newRow("60 %") << 0.6 << QSize(1190, 797) << 5;
        QTest::newRow("50 %") << 0.5 << QSize(992, 664) << 4;
        QTest::newRow("30 %") << 0.3 << QSize(595, 398) << 3;
        QTest::newRow("25 %") << 0.25 << QSize(496, 332) << 2;
        QTest::newRow("20 %") << 0.2 << QSize(397, 266) << 2;
        QTest::newRow("12.5 %") << 0.125 << QSize(248, 166) << 1;
        QTest::newRow("5 %") << 0.05 << QSize(99, 66) << 1;
    }
    void sizes_and_decoder_scales_for_a_scale()
    {
        QFETCH(double, scale);
        QFETCH(QSize, pixels);
        QFETCH(int, eighths);
        const QRect region(2008, 1336, 1984, 1328);
        QCOMPARE(region_pixels(region, scale), pixels);
        QCOMPARE(jpeg_scale_eighths(region.size(), pixels), eighths);
    }

    void a_part_decoded_is_that_part_of_the_picture_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<double>("scale");
        const QSize odd(1001, 701);
        // 1001 and 701 are odd, so the last blocks of a JPEG are only partly filled. The corner
        // 344, 200 is on multiples of 8 but not of 16, the block size when colour is stored at
        // half size.
        QTest::newRow("JPEG 100 % in the middle, off its blocks") << "jpg" << odd << QRect(344, 200, 320, 240) << 1.0;
        QTest::newRow("JPEG 100 % at the far edges") << "jpg" << odd << QRect(800, 496, 201, 205) << 1.0;
        QTest::newRow("JPEG 50 %") << "jpg" << odd << QRect(104, 56, 480, 320) << 0.5;
        QTest::newRow("JPEG 30 %") << "jpg" << odd << QRect(208, 120, 640, 480) << 0.3;
        QTest::newRow("JPEG 1/8") << "jpg" << odd << QRect(0, 0, 1000, 696) << 0.125;
        QTest::newRow("JPEG the whole") << "jpg" << QSize(640, 480) << QRect(0, 0, 640, 480) << 1.0;
        QTest::newRow("grey JPEG") << "grey.jpg" << odd << QRect(336, 200, 320, 240) << 1.0;
        QTest::newRow("PNG") << "png" << odd << QRect(337, 201, 319, 239) << 1.0;
        QTest::newRow("PNG 40 %") << "png" << odd << QRect(200, 100, 500, 400) << 0.4;
        QTest::newRow("two-colour PNG") << "mono.png" << odd << QRect(337, 201, 319, 239) << 1.0;
        QTest::newRow("two-colour PNG 40 %") << "mono.png" << odd << QRect(200, 100, 500, 400) << 0.4;
    }
    void a_part_decoded_is_that_part_of_the_picture()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(QRect, area);
        QFETCH(double, scale);
        work_dir dir;
        QImage picture = waves(size);
        if (format.startsWith(QLatin1String("grey")))
            picture = picture.convertToFormat(QImage::Format_Grayscale8);
        if (format.startsWith(QLatin1String("mono")))
            picture = picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        // The part before the dot picks the pixel format above, the part after it the file format:
        // grey.jpg is written as picture.jpg. Without a dot, section returns the whole name.
        const QString path = QStringLiteral("picture.") + format.section(u'.', -1);
        QImageWriter writer(path);
        writer.setQuality(95);
        QVERIFY(writer.write(picture));
        // What the whole picture, decoded, holds in that part.
        const QImage whole(path);
        const QSize pixels = region_pixels(area, scale);
        const QImage expected = whole.copy(area).convertToFormat(QImage::Format_RGB32).scaled(
            pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const decoded_region part = load_region(path, area, pixels);
        QVERIFY2(part.ok(), qPrintable(part.problem));
        QCOMPARE(part.image.size(), pixels);
        QVERIFY(part.image.format() == QImage::Format_RGB32 || part.image.format() == QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(mean_difference(part.image, expected) < 6, qPrintable(QString::number(mean_difference(part.image, expected))));
        // A part from a few pixels further on would differ: the comparison tells places apart.
        const QImage beside = whole.copy(area.translated(-4, -4)).convertToFormat(QImage::Format_RGB32).scaled(
            pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Twice the limit above, which leaves a clear distance between the right place and one 4
        // pixels off. Where the area starts at 0, the copy reaches outside the picture, and QImage
        // fills that with zeros.
        QVERIFY(mean_difference(part.image, beside) > 12);
        QCOMPARE(stored_picture_size(path), size);
    }

    // A progressive JPEG holds the same coefficients as the baseline one, sent in several scans
    // over the whole picture: the decoder must buffer them all before the first row, also for
    // a part, and come to the same pixels. Either one, against the pixels it was made from,
    // also tells the channels were put in the right order.
    void a_progressive_jpeg_fitted_and_zoomed_matches_its_baseline_data()
    {
        QTest::addColumn<QRect>("area");  // empty: the picture fitted into the box
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("fitted into the editor's box") << QRect() << QSize(468, 317);
        QTest::newRow("fitted into the viewer's box") << QRect() << QSize(1320, 885);
        QTest::newRow("a part at 100 %, off its blocks") << QRect(344, 200, 320, 240) << QSize(320, 240);
        QTest::newRow("a part at 100 % at the far edges") << QRect(800, 496, 201, 205) << QSize(201, 205);
        QTest::newRow("a part at 50 %") << QRect(104, 56, 480, 320) << QSize(240, 160);
        QTest::newRow("a part at 3/8") << QRect(208, 120, 640, 480) << QSize(240, 180);
    }
    void a_progressive_jpeg_fitted_and_zoomed_matches_its_baseline()
    {
        QFETCH(QRect, area);
        QFETCH(QSize, pixels);
        work_dir dir;
        const QImage source = waves(QSize(1001, 701));
        write_jpeg(QStringLiteral("baseline.jpg"), source, 95, false);
        write_jpeg(QStringLiteral("progressive.jpg"), source, 95, true);
        const auto always = [] { return true; };
        QImage expected = area.isEmpty() ? source : source.copy(area);
        QImage shown[2];
        const char* const names[2] = {"baseline.jpg", "progressive.jpg"};
        for (int i = 0; i < 2; ++i) {
            const QString path = QString::fromLatin1(names[i]);
            // Taken by the JPEG decoder itself, not handed on to the image readers.
            QCOMPARE(decode_jpeg(path, pixels, always, area).outcome, jpeg_outcome::decoded);
            if (area.isEmpty()) {
                const shown_picture fitted = load_fitted(path, QSizeF(pixels));
                QVERIFY2(fitted.ok(), qPrintable(fitted.problem));
                shown[i] = fitted.image;
            } else {
                const decoded_region part = load_region(path, area, pixels);
                QVERIFY2(part.ok(), qPrintable(part.problem));
                shown[i] = part.image;
            }
        }
        // Checked first, since mean_difference reads the second picture by the first one's size.
        QCOMPARE(shown[1].size(), shown[0].size());
        QVERIFY2(mean_difference(shown[0], shown[1]) < 1, qPrintable(QString::number(mean_difference(shown[0], shown[1]))));
        // The size is taken from the result because the box need not have the picture's shape: 468
        // / 1001 = 0.468 but 317 / 701 = 0.452, so a picture fitted there is narrower than the
        // box.
        expected = expected.scaled(shown[0].size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Comparing the progressive one is enough: with the two less than 1 apart, the baseline is
        // then within 7 of the source.
        QVERIFY2(mean_difference(shown[1], expected) < 6, qPrintable(QString::number(mean_difference(shown[1], expected))));
    }

    // At 100 % and above the part of a zoomed view is cut from the picture decoded at full size
    // once the person rests on it, and decoded as a part before that: both must show the same
    // pixels, or the view would change under the person's eyes when one replaces the other.
    void a_part_cut_from_the_full_size_decode_is_the_part_decoded_data()
    {
        QTest::addColumn<zoom_view>("view");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<bool>("full_colour");  // 4:4:4, held three bytes a pixel
        // With colour at half size an odd side needs one sample more: 1001 columns take 501, the
        // last for a single column, while 1000 take 500. The far-corner rows reach that edge.
        const QSize odd(1001, 701), even(1000, 700);
        QTest::newRow("100 % in the middle") << zoom_view{1, {-180, -150}} << odd << false << false;
        QTest::newRow("100 % at the far corner") << zoom_view{1, {-361, -301}} << odd << false << false;
        QTest::newRow("100 % at the top-left corner") << zoom_view{1, {0, 0}} << odd << false << false;
        QTest::newRow("250 %") << zoom_view{2.5, {-1000, -700}} << odd << false << false;
        QTest::newRow("even sides, far corner") << zoom_view{1, {-361, -301}} << even << false << false;
        QTest::newRow("progressive, far corner") << zoom_view{1, {-361, -301}} << odd << true << false;
        QTest::newRow("the narrowest held as planes, 5 x 9") << zoom_view{1, {0, 0}} << QSize(5, 9) << false << false;
        QTest::newRow("odd and small, 9 x 17") << zoom_view{1, {0, 0}} << QSize(9, 17) << false << false;
        QTest::newRow("4:4:4 in the middle") << zoom_view{1, {-180, -150}} << odd << false << true;
        QTest::newRow("4:4:4 at the far corner") << zoom_view{1, {-361, -301}} << odd << false << true;
    }
    void a_part_cut_from_the_full_size_decode_is_the_part_decoded()
    {
        QFETCH(zoom_view, view);
        QFETCH(QSize, size);
        QFETCH(bool, progressive);
        QFETCH(bool, full_colour);
        work_dir dir;
        const QSizeF small_box(640, 400);
        write_jpeg(QStringLiteral("photo.jpg"), waves(size), 92, progressive, full_colour);
        const full_size_picture full = decode_full_size(QStringLiteral("photo.jpg"), [] { return true; });
        QCOMPARE(full.size(), size);
        // A photo stored at 4:2:0 is held as its planes, at half the memory.
        QCOMPARE(full.planar(), !full_colour);
        const zoom_view clamped = clamp_view(view, QSizeF(size), small_box);
        const QRect area = region_to_decode(clamped, size, small_box);
        // Each view in the table is at 100 % or more, where the pixel size equals the area's own.
        // Nothing is scaled, so the cut and the decoded part can be held against each other pixel
        // by pixel.
        const QSize pixels = region_pixels(area, clamped.scale);
        const decoded_region decoded = load_region(QStringLiteral("photo.jpg"), area, pixels);
        QVERIFY2(decoded.ok(), qPrintable(decoded.problem));
        const QImage cut = full.cut(area);
        QCOMPARE(cut.size(), decoded.image.size());
        QCOMPARE(cut.format(), decoded.image.format());
        QVERIFY(cut.convertToFormat(QImage::Format_RGB32) == decoded.image.convertToFormat(QImage::Format_RGB32));
        // Every pixel of the picture, its edges too, as the library decodes it whole.
        const QImage whole = full.cut(QRect(QPoint(0, 0), size));
        const jpeg_decode library = decode_jpeg(QStringLiteral("photo.jpg"), size, [] { return true; });
        QCOMPARE(library.outcome, jpeg_outcome::decoded);
        // QImage counts pictures of different formats as unequal, and the cut is not converted, so
        // this also holds cut to giving Format_RGB32.
        QVERIFY(whole == library.image.convertToFormat(QImage::Format_RGB32));
    }

    void a_part_that_cannot_be_decoded_says_why_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QString>("says");
        QTest::newRow("not a picture") << QByteArray("not a picture at all") << QRect(0, 0, 8, 8) << "cannot be decoded";
        QTest::newRow("a JPEG that stops at its start") << QByteArray("\xff\xd8\xff", 3) << QRect(0, 0, 8, 8)
                                                        << "cannot be decoded";
        QTest::newRow("no file") << QByteArray() << QRect(0, 0, 8, 8) << "cannot";
        // The content is no picture either, so the answer shows that the empty area is reported
        // rather than the content.
        QTest::newRow("nothing asked for") << QByteArray("x") << QRect() << "no part";
    }
    void a_part_that_cannot_be_decoded_says_why()
    {
        QFETCH(QByteArray, content);
        QFETCH(QRect, area);
        QFETCH(QString, says);
        work_dir dir;
        // Empty content stands for a file that is not there, not for an empty one.
        if (!content.isEmpty()) {
            QFile file(QStringLiteral("bad.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const decoded_region part = load_region(QStringLiteral("bad.jpg"), area, area.size());
        QVERIFY(!part.ok());
        QVERIFY(part.image.isNull());
        QVERIFY2(part.problem.contains(says), qPrintable(part.problem));
    }

    void a_part_outside_the_picture_is_refused()
    {
        work_dir dir;
        write_test_picture(QStringLiteral("small.jpg"), QSize(100, 80));
        // The area overlaps the 100 x 80 picture by 36 x 16 pixels but ends at 128 both ways; it
        // is refused as a whole, not cut to what exists.
        const decoded_region part = load_region(QStringLiteral("small.jpg"), QRect(64, 64, 64, 64), QSize(64, 64));
        QVERIFY(!part.ok());
        QVERIFY(part.problem.contains(QStringLiteral("outside")));
    }
};

QTEST_MAIN(test_zoom)
#include "test_zoom.moc"
