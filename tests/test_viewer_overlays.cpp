// The viewer's picture information (i), slideshow (F5) and zoom percentage.
#include "archive/picture_information.h"
#include "tests/testing/fixture.h"
#include "tests/testing/scripted_dialogs.h"
#include "tests/testing/widgets.h"
#include "ui/picture_label.h"
#include "pictures/thumbnail_workers.h"
#include "viewer/information_panel.h"
#include "viewer/information_reader.h"
#include "viewer/picture_grid.h"
#include "viewer/viewer_window.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>

#include <exiv2/exiv2.hpp>

namespace {

// A tick_source the test fires by hand: nothing waits real seconds.
struct hand_ticks final : tick_source {
    // Models a single shot: start arms it, stop or fire disarms it, so one start allows one fire.
    bool on = false;
    int ms = 0;
    void start(int wait) override
    {
        // Starting while already armed just replaces the wait. That is how a changed slideshow
        // interval shows up in interval().
        on = true;
        ms = wait;
    }
    void stop() override { on = false; }
    bool active() const override { return on; }
    int interval() const override { return ms; }
    void fire()
    {
        // QVERIFY2 returns from fire() alone when it fails: on_tick is not called and the test is
        // marked failed, but the calling test runs on.
        QVERIFY2(on, "fired a tick nobody waits for");
        // Disarmed before the callback, because on_tick may call start() again for the next
        // picture. Clearing the flag afterwards would wipe out that new start, and active() would
        // wrongly say false.
        on = false;
        on_tick();
    }
};

// One viewer window with scripted dialogs, hand-fired ticks and a work directory of its own. The
// viewer is handed root, ask and hub from outside, so it has to go before they do; the destructor
// sees to that.
struct overlay_case {
    work_dir dir;
    QWidget root;
    scripted_dialogs ask;
    viewer_hub hub;
    // A QPointer turns null by itself when the window is deleted. The Escape tests read the
    // closing of the viewer from that.
    QPointer<viewer_window> viewer;
    // Neither pointer owns its tick source: the unique_ptr goes to the viewer, so both dangle once
    // the viewer is deleted.
    hand_ticks* slides = nullptr;  // made first by use_ticks, then the zoom percentage's
    hand_ticks* zoom = nullptr;

    overlay_case()
    {
        // Thumbnails go to this case's own cache, never the person's.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path(QStringLiteral("cache"))));
        root.show();
        viewer = new viewer_window({&root, &ask}, hub);
        viewer->use_ticks([this] {
            // Which pointer gets filled depends on the order of the calls: the first finds slides
            // null and fills it, the second fills zoom. A third would overwrite zoom, so a new
            // user of ticks in the viewer needs a pointer here too.
            auto made = std::make_unique<hand_ticks>();
            (slides ? zoom : slides) = made.get();
            // The address noted above stays good, since moving a unique_ptr does not move the
            // object it points to.
            return made;
        });
    }
    // Runs before the members are destroyed, so the viewer never outlives its hub or dialogs. If
    // Escape has already closed it, the pointer is null and the delete does nothing.
    ~overlay_case() { delete viewer.data(); }

    // Shows a record made up on the spot, without storing it in the archive. The files are not
    // created here: a test that needs real pictures writes them first, and one that tests just the
    // counter or the interval can leave them out.
    void show(const QStringList& names)
    {
        QStringList paths;
        // The paths are relative to the working directory and keep their "./images/" start, which
        // comes back word for word in the slideshow's message about a missing file.
        for (const QString& name : names)
            paths << QStringLiteral("./images/") + name;
        hub.show_choice(archive_record(1, QStringLiteral("01.01.2025"), QStringLiteral("Harbour"), QString(),
                                       stored_picture_text(paths), 1),
                        viewer);
    }
    // Goes straight to the viewer, whatever has the focus. Keys meant for the open grid are sent
    // to the grid instead.
    void key(Qt::Key key) { QTest::keyClick(viewer, key); }
    // Reads as position(count): "2(3)" is the second of three pictures.
    QString counter() const { return find<QLabel>(viewer, "label_number_image")->text(); }
    information_panel* panel() const { return find<information_panel>(viewer, "frame_picture_information"); }
    // The panel's lines once the file's information has come from the worker.
    QStringList information() const
    {
        // QTRY_VERIFY contains a plain return, which a method with a result cannot have, hence the
        // void lambda around it. On a timeout just the lambda is left, and the lines as they stand
        // are returned. An empty panel gives value(0) as an empty string, which ends the wait at
        // once.
        [&] { QTRY_VERIFY(!panel()->lines().value(0).startsWith(QStringLiteral("Reading"))); }();
        return panel()->lines();
    }
    QLabel* mark() const { return find<QLabel>(viewer, "label_slideshow"); }
};

// The file must already exist, as Exiv2 throws when it cannot open one. The metadata is read first
// so that fill adds to what the file carries instead of starting from nothing.
void write_exif(const QString& path, const std::function<void(Exiv2::Image&)>& fill)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    fill(*image);
    image->writeMetadata();
}

// The values here and the "full Exif with GPS" row of information_data belong together: change one
// and the other has to follow.
void full_camera(Exiv2::Image& image)
{
    Exiv2::ExifData& exif = image.exifData();
    exif["Exif.Image.Make"] = "Kestrel Optics";
    exif["Exif.Image.Model"] = "KX-24";
    exif["Exif.Photo.DateTimeOriginal"] = "2024:07:14 10:31:07";
    exif["Exif.Photo.LensModel"] = "KX 24-70 mm";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    // 56/10 is 5.6, shown as f/5.6.
    exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = Exiv2::UShortValue(200);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
    Exiv2::URationalValue latitude, longitude;
    // Exif keeps an angle as degrees, minutes and seconds, three fractions. 48 + 51/60 +
    // 30.13/3600 gives 48.85837, and 2 + 17/60 + 40.20/3600 gives 2.29450, the decimal degrees the
    // panel shows.
    latitude.read("48/1 51/1 3013/100");
    longitude.read("2/1 17/1 4020/100");
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = latitude;
    // The number itself stays positive and the letter carries the direction, so the panel is
    // expected to say 2.29450° W and not a negative value.
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
    exif["Exif.GPSInfo.GPSLongitude"] = longitude;
    exif["Exif.GPSInfo.GPSAltitudeRef"] = Exiv2::UShortValue(0);
    exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(35, 1);
}

// A JPEG whose Exif segment holds bytes that are no Exif at all.
void write_damaged_exif(const QString& path)
{
    // Reads the whole JPEG, puts the bad segment in near the front and writes it all back. The
    // picture data after it is unchanged.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The length 14 is passed because the literal contains zero bytes; without it QByteArray would
    // stop after "Exif". The start looks like a real Exif header, but its offset to the first
    // directory points far beyond the end of the segment.
    QByteArray segment = QByteArray("Exif\0\0II*\0\xff\xff\xff\x7f", 14) + QByteArray(64, '\xee');
    // A JPEG segment's length counts its own two bytes but not the marker: 14 + 64 + 2 = 80.
    const int length = static_cast<int>(segment.size()) + 2;
    // The low byte is prepended first and the high byte then lands before it, which gives the
    // big-endian order JPEG wants: 80 becomes 0x00 0x50.
    segment.prepend(static_cast<char>(length & 0xff)).prepend(static_cast<char>(length >> 8));
    // Offset 2 is just behind the two-byte start-of-image marker, which must remain first in the
    // file.
    bytes.insert(2, QByteArrayLiteral("\xff\xe1") + segment);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

// The tests build their own window or grid in a fresh work directory. What stays behind between
// them is XDG_CACHE_HOME, which overlay_case sets again each time and does not unset.
class test_viewer_overlays : public QObject {
    Q_OBJECT
private slots:
    // The file name does double duty: it appears in the expected lines and tells information() how
    // to prepare the file. A new row that needs special metadata also needs a branch there.
    void information_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");  // the panel's lines, the file size left out
        // Exif writes the date with colons, 2024:07:14; the panel is expected to turn those into
        // dashes and leave the time alone.
        const QString taken = QStringLiteral("Taken: 2024-07-14 10:31:07");
        QTest::newRow("full Exif with GPS")
            << "full.jpg"
            << QStringList{taken, "Camera: Kestrel Optics KX-24", "Lens: KX 24-70 mm", "Exposure: 1/250 s", "Aperture: f/5.6",
                           "ISO: 200", "Focal length: 50 mm", "Pixels: 400 × 300", "File: full.jpg",
                           "Place: 48.85837° N, 2.29450° W", "Altitude: 35 m"};
        QTest::newRow("none") << "plain.jpg"
                              << QStringList{"Pixels: 400 × 300", "File: plain.jpg", "No camera information in this file."};
        // There is no Pixels line here, although the picture behind the damaged segment is whole.
        QTest::newRow("damaged") << "damaged.jpg"
                                 << QStringList{"File: damaged.jpg", "The camera information in this file is damaged."};
        QTest::newRow("PNG with text chunks")
            << "chunks.png" << QStringList{taken, "Camera: Kestrel Optics KX-24", "Pixels: 320 × 200", "File: chunks.png"};
        // 119 letters and an ellipsis make 120 characters. The cut takes in make and model
        // together, so the model "X" is gone as well.
        QTest::newRow("a make of 60 000 characters")
            << "hostile.jpg" << QStringList{"Camera: " + QString(119, u'A') + QChar(0x2026), "Pixels: 400 × 300", "File: hostile.jpg"};
        QTest::newRow("missing") << "gone.jpg" << QStringList{"The file is missing."};
    }

    void information()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        overlay_case c;
        const QString path = QStringLiteral("images/") + name;
        // The description is set before saving because QImage writes its texts into the PNG as
        // text chunks. It is not among the expected lines, so the panel must ignore it while still
        // finding the Exif data beside it.
        if (name == QStringLiteral("chunks.png")) {
            QImage picture = test_picture({320, 200});
            picture.setText(QStringLiteral("Description"), QStringLiteral("The harbour at dawn"));
            QVERIFY(picture.save(path));
            write_exif(path, [](Exiv2::Image& image) {
                image.exifData()["Exif.Image.Make"] = "Kestrel Optics";
                image.exifData()["Exif.Image.Model"] = "KX-24";
                image.exifData()["Exif.Photo.DateTimeOriginal"] = "2024:07:14 10:31:07";
            });
        } else if (name != QStringLiteral("gone.jpg")) {
            // Left out for gone.jpg, whose row needs a record that names a file not on disk.
            write_test_picture(path, {400, 300});
        }
        if (name == QStringLiteral("full.jpg"))
            write_exif(path, full_camera);
        if (name == QStringLiteral("damaged.jpg"))
            write_damaged_exif(path);
        if (name == QStringLiteral("hostile.jpg"))
            write_exif(path, [](Exiv2::Image& image) {
                image.exifData()["Exif.Image.Make"] = std::string(60000, 'A');
                image.exifData()["Exif.Image.Model"] = "X";
            });

        c.show({name});
        QVERIFY(!c.panel()->isVisible());
        c.key(Qt::Key_I);
        QVERIFY(c.panel()->isVisible());
        QStringList lines = c.information();
        // The size depends on how the picture was encoded, so that line is checked for its form
        // and removed before the exact comparison. A missing file must have no size line, and the
        // comparison below would catch one.
        if (QFileInfo::exists(path)) {
            const auto size_line = std::find_if(lines.begin(), lines.end(),
                                                [](const QString& line) { return line.startsWith("File size: "); });
            QVERIFY(size_line != lines.end());
            QVERIFY2(QRegularExpression(QStringLiteral("^File size: [0-9.]+ (bytes|kB|MB)$")).match(*size_line).hasMatch(),
                     qPrintable(*size_line));
            lines.erase(size_line);
        }
        QCOMPARE(lines, expected);
        // geometry() is in the parent's coordinates, so the frame's size is laid out from 0,0 to
        // compare like with like.
        const QRect area(QPoint(0, 0), find<QWidget>(c.viewer, "frame_image_select")->size());
        QVERIFY(area.contains(c.panel()->geometry()));
        // Every line is on screen and whole, unless it is longer than the picture area is wide.
        for (const QLabel* line : c.panel()->findChildren<QLabel*>()) {
            QVERIFY(line->isVisible());
            QVERIFY(c.panel()->rect().contains(line->geometry()));
            // The second half lets through text that had to be cut, but just when the panel has
            // already grown to its maximum width, as with the 120-character camera line.
            QVERIFY(line->width() >= line->sizeHint().width() || c.panel()->width() == c.panel()->maximumWidth());
        }
        c.key(Qt::Key_I);
        QVERIFY(!c.panel()->isVisible());
    }

    void the_panel_follows_steps_reads_each_file_once_and_leaves_the_buttons_free()
    {
        overlay_case c;
        write_test_picture(QStringLiteral("images/a.jpg"), {400, 300});
        write_exif(QStringLiteral("images/a.jpg"), full_camera);
        write_test_picture(QStringLiteral("images/b.jpg"), {300, 400});
        c.show({"a.jpg", "b.jpg"});
        c.key(Qt::Key_I);
        QVERIFY(c.information().contains(QStringLiteral("File: a.jpg")));
        c.key(Qt::Key_Right);
        QVERIFY(c.information().contains(QStringLiteral("File: b.jpg")));
        c.key(Qt::Key_Left);
        QVERIFY(c.information().contains(QStringLiteral("File: a.jpg")));
        c.key(Qt::Key_Right);
        QVERIFY(c.information().contains(QStringLiteral("Pixels: 300 × 400")));
        // Four pictures were looked at, a, b, a, b, yet there were two reads: the second visits
        // came from what had been kept.
        QCOMPARE(c.viewer->findChild<information_reader*>()->reads(), 2);

        // A file replaced under its name is read again.
        write_test_picture(QStringLiteral("images/b.jpg"), {500, 400});
        // The replaced file is the one on show, so the test steps away and back to make the panel
        // ask for it again.
        c.key(Qt::Key_Left);
        c.key(Qt::Key_Right);
        QVERIFY(c.information().contains(QStringLiteral("Pixels: 500 × 400")));
        // Just b.jpg was read again. The visit to a.jpg on the way added nothing, as that file had
        // not changed.
        QCOMPARE(c.viewer->findChild<information_reader*>()->reads(), 3);

        // The panel and the buttons need not share a parent, so their geometry() values cannot be
        // compared directly. Screen coordinates can.
        const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        const QRect panel = global(c.panel());
        QVERIFY(global(find<QWidget>(c.viewer, "frame_image_select")).contains(panel));
        for (const char* control : {"label_number_image", "button_before", "button_next", "button_close", "button_select"})
            QVERIFY2(!panel.intersects(global(find<QWidget>(c.viewer, control))), control);
    }

    void the_slideshow_steps_on_its_own_and_stops_at_the_last_picture()
    {
        overlay_case c;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            write_test_picture(QStringLiteral("images/") + name, {400, 300});
        c.show({"a.jpg", "b.jpg", "c.jpg"});
        QVERIFY(!c.mark()->isVisible());
        c.key(Qt::Key_F5);
        QVERIFY(c.mark()->isVisible());
        QCOMPARE(c.mark()->text(), QStringLiteral("Slideshow 4 s"));
        QCOMPARE(c.mark()->accessibleDescription(), QStringLiteral("A slideshow runs, a new picture every 4 seconds"));
        QCOMPARE(c.slides->interval(), 4000);
        // The next picture is decoded while the one on show is looked at, and shows at once.
        auto* picture = settled(find<picture_label>(c.viewer, "image_label_select"));
        // Without this wait the check on waiting() after the tick would depend on how fast the
        // decoder happens to be.
        QTRY_VERIFY(picture->ahead_done());
        c.slides->fire();
        QVERIFY(!picture->waiting());
        QVERIFY(picture->shown_path().endsWith(QStringLiteral("b.jpg")));
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
        QVERIFY(c.slides->active());
        c.slides->fire();
        QCOMPARE(c.counter(), QStringLiteral("3(3)"));
        QVERIFY(!find<QWidget>(c.viewer, "button_next")->isEnabled());
        // The slideshow does not end on arriving at the last picture: it gives it its full time,
        // and this further tick finds nothing to step to and stops. fire() would fail here if no
        // tick were pending.
        c.slides->fire();
        QCOMPARE(c.counter(), QStringLiteral("3(3)"));
        QVERIFY(!c.slides->active());
        QVERIFY(!c.mark()->isVisible());

        // Started again at the last picture, it begins at the first.
        c.key(Qt::Key_F5);
        QCOMPARE(c.counter(), QStringLiteral("1(3)"));
        QVERIFY(c.slides->active());
        // F5 is a toggle: pressed while the slideshow runs, it ends it.
        c.key(Qt::Key_F5);
        QVERIFY(!c.slides->active());
        QVERIFY(!c.mark()->isVisible());
    }

    // "[" halves the seconds and "]" doubles them, from a start of 4, held between 1 and 60.
    void interval_keys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("seconds");
        QTest::newRow("none") << "" << 4;
        QTest::newRow("halved") << "[" << 2;
        QTest::newRow("halved to 1") << "[[" << 1;
        QTest::newRow("never below 1") << "[[[[" << 1;
        QTest::newRow("doubled") << "]" << 8;
        // 4, 8, 16, 32 and then 60, because 64 is over the limit.
        QTest::newRow("up to 60") << "]]]]" << 60;
        QTest::newRow("never above 60") << "]]]]]]" << 60;
        QTest::newRow("halved, doubled") << "[]" << 4;
        // 4, 2, 1, 1, 2, 4: the third "[" is lost at the lower limit, so doubling begins from 1.
        QTest::newRow("from 1 up") << "[[[]]" << 4;
    }

    void interval_keys()
    {
        QFETCH(QString, keys);
        QFETCH(int, seconds);
        overlay_case c;
        // No files are written for these names. The test fires no tick and looks at the interval,
        // the mark and the counter alone.
        c.show({"a.jpg", "b.jpg"});
        c.key(Qt::Key_F5);
        for (const QChar key : keys)
            c.key(key == u'[' ? Qt::Key_BracketLeft : Qt::Key_BracketRight);
        QCOMPARE(c.slides->interval(), seconds * 1000);
        QVERIFY(c.slides->active());
        QCOMPARE(c.mark()->text(), QStringLiteral("Slideshow %1 s").arg(seconds));
        // Changing the pace must not move to another picture.
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
    }

    void what_stops_or_pauses_the_slideshow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("counter");
        // True means that the slideshow still exists, though paused. It does not mean that a tick
        // is pending.
        QTest::addColumn<bool>("running");
        QTest::newRow("Right") << "right" << "3(4)" << false;
        QTest::newRow("Home") << "home" << "1(4)" << false;
        QTest::newRow(">> clicked") << "next button" << "3(4)" << false;
        // The new choice has four pictures too, so the 1 in the counter is what shows that it took
        // effect.
        QTest::newRow("a choice in the chooser") << "choice" << "1(4)" << false;
        QTest::newRow("Escape") << "escape" << "2(4)" << false;
        QTest::newRow("Space pauses") << "space" << "2(4)" << true;
    }

    void what_stops_or_pauses_the_slideshow()
    {
        QFETCH(QString, action);
        QFETCH(QString, counter);
        QFETCH(bool, running);
        overlay_case c;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            write_test_picture(QStringLiteral("images/") + name, {400, 300});
        c.show({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
        c.key(Qt::Key_F5);
        // Moves to the second picture first, so that going home, going on and staying put give
        // three different counters.
        c.slides->fire();
        QCOMPARE(c.counter(), QStringLiteral("2(4)"));
        if (action == "right")
            c.key(Qt::Key_Right);
        else if (action == "home")
            c.key(Qt::Key_Home);
        else if (action == "next button")
            find<QPushButton>(c.viewer, "button_next")->click();
        else if (action == "choice")
            c.show({"x.jpg", "y.jpg", "z.jpg", "w.jpg"});
        else if (action == "escape")
            c.key(Qt::Key_Escape);
        else
            c.key(Qt::Key_Space);
        QCOMPARE(c.counter(), counter);
        // Holds for the paused row as well: pausing disarms the tick, and the mark is what tells a
        // pause from an end.
        QVERIFY(!c.slides->active());
        QCOMPARE(c.mark()->isVisible(), running);
        // The first Escape ends the slideshow and must leave the window open.
        QVERIFY(!c.viewer.isNull());
        if (running) {
            QCOMPARE(c.mark()->text(), QStringLiteral("Slideshow paused"));
            // Going on after a pause waits a full interval again, and the next tick steps from the
            // picture where it paused.
            c.key(Qt::Key_Space);
            QCOMPARE(c.mark()->text(), QStringLiteral("Slideshow 4 s"));
            QCOMPARE(c.slides->interval(), 4000);
            c.slides->fire();
            QCOMPARE(c.counter(), QStringLiteral("3(4)"));
        } else {
            // With no slideshow, Escape closes the viewer as it always has.
            c.key(Qt::Key_Escape);
            // The pointer turns null once the window is really deleted, which may take a turn of
            // the event loop, so this is tried repeatedly.
            QTRY_VERIFY(c.viewer.isNull());
        }
    }

    void a_picture_gone_while_the_slideshow_runs_is_passed_over_and_named()
    {
        overlay_case c;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            write_test_picture(QStringLiteral("images/") + name, {400, 300});
        c.show({"a.jpg", "b.jpg", "c.jpg"});
        c.key(Qt::Key_F5);
        // Removed after the slideshow has begun, so the record still names the file when the tick
        // comes to it.
        QVERIFY(QFile::remove(QStringLiteral("images/b.jpg")));
        // Catches standard error, file descriptor 2. It has to be in place before the tick that
        // writes the message.
        captured_output err(2);
        c.slides->fire();
        // One tick goes from 1 to 3: the missing picture does not use up an interval of its own.
        QCOMPARE(c.counter(), QStringLiteral("3(3)"));
        QCOMPARE(err.text(), QStringLiteral("kestrova: slideshow: ./images/b.jpg is gone; the slideshow goes on\n"));
        QCOMPARE(c.mark()->text(), QStringLiteral("Slideshow 4 s · b.jpg is gone"));
        QVERIFY(c.mark()->accessibleDescription().endsWith(QStringLiteral("; b.jpg is gone")));
        QVERIFY(c.slides->active());
    }

    void the_zoom_percentage_shows_for_a_moment()
    {
        overlay_case c;
        write_test_picture(QStringLiteral("images/a.jpg"), {5280, 3540});
        c.show({"a.jpg"});
        auto* picture = settled(find<picture_label>(c.viewer, "image_label_select"));
        auto* percent = find<QLabel>(c.viewer, "label_zoom_percent");
        QVERIFY(!percent->isVisible());
        c.key(Qt::Key_1);
        QVERIFY(percent->isVisible());
        QCOMPARE(percent->text(), QStringLiteral("100 %"));
        QVERIFY(picture->accessibleDescription().contains(QStringLiteral("zoomed to 100 %")));
        QCOMPARE(c.zoom->interval(), 1200);
        c.zoom->fire();
        QVERIFY(!percent->isVisible());
        // Back to the fit: 1320 of 5280 pixels, 25 % of the screen's pixels at a density of 1.
        c.key(Qt::Key_0);
        // 1320 / 5280 is 0.25. The percentage counts the screen's own pixels, so a density of 2
        // makes it 50 %.
        QCOMPARE(percent->text(), QStringLiteral("%1 %").arg(qRound(25 * c.viewer->devicePixelRatioF())));
        const QRect area(QPoint(0, 0), find<QWidget>(c.viewer, "frame_image_select")->size());
        QVERIFY(area.contains(percent->geometry()));
        c.zoom->fire();
        QVERIFY(!percent->isVisible());
    }

    void the_grid_shows_the_records_pictures_and_is_driven_by_keys_and_clicks()
    {
        overlay_case c;
        QStringList names;
        for (int i = 1; i <= 120; ++i) {
            // Padded to three digits, p001.jpg to p120.jpg.
            names << QStringLiteral("p%1.jpg").arg(i, 3, 10, QChar(u'0'));
            write_test_picture(QStringLiteral("images/") + names.last(), {160, 120});
        }
        c.show(names);
        // Moves off the first picture, so that a grid which always opened at row 0 would be
        // noticed.
        c.key(Qt::Key_Right);
        auto* grid = find<picture_grid>(c.viewer, "listbox_grid");
        thumbnail_model* thumbnails = grid->thumbnails();
        QVERIFY(!grid->isVisible());
        c.key(Qt::Key_G);
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->currentIndex().row(), 1);
        // Gathers the rows that have a background of their own. Comparing the whole list also
        // catches an old highlight left behind after a step.
        const auto highlighted = [&] {
            QList<int> rows;
            for (int row = 0; row < thumbnails->rowCount(); ++row)
                if (thumbnails->data(thumbnails->index(row), Qt::BackgroundRole).isValid())
                    rows << row;
            return rows;
        };
        QCOMPARE(highlighted(), QList<int>{1});

        // Only the thumbnails in view are made, into the cache.
        QTRY_VERIFY(thumbnails->asked() > 0 && thumbnails->all_asked_done());
        QVERIFY2(thumbnails->asked() < 120, qPrintable(QString::number(thumbnails->asked())));
        // Cells of about 120 pixels take the 128-pixel thumbnails; at twice the density, the 256-pixel ones.
        const QString folder = c.viewer->devicePixelRatioF() > 1 ? QStringLiteral("large/") : QStringLiteral("normal/");
        // The entry's name is made from the file's absolute URI, so the relative path has to be
        // made absolute first.
        const QString first_entry = c.dir.path(QStringLiteral("cache/thumbnails/") + folder) +
                                    thumbnail_file_name(file_uri(QFileInfo(QStringLiteral("images/p001.jpg")).absoluteFilePath()));
        QVERIFY(QFileInfo::exists(first_entry));
        // A row without a thumbnail may give a null pixmap, whose width is 0. Reading this role
        // also asks the model for the thumbnail, as the reading-order test does on purpose, so the
        // count of those asked for is checked before this is first called.
        const auto shows_thumbnail = [&](int row) {
            return thumbnails->data(thumbnails->index(row), Qt::DecorationRole).value<QPixmap>().width() > 100;
        };
        QVERIFY(shows_thumbnail(0));
        QVERIFY(!shows_thumbnail(119));

        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Down);
        // From row 1, Right leads to 2 and Down adds one full row of cells. With ten columns that
        // is row 12, the 13th picture in the counter below.
        QCOMPARE(grid->currentIndex().row(), 2 + picture_grid::columns);
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!grid->isVisible());
        QCOMPARE(c.counter(), QStringLiteral("13(120)"));

        c.key(Qt::Key_G);
        QCOMPARE(grid->currentIndex().row(), 12);
        QCOMPARE(highlighted(), QList<int>{12});
        // Escape is used up by the grid: the viewer stays open and the picture does not change.
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!grid->isVisible());
        QVERIFY(!c.viewer.isNull());
        QCOMPARE(c.counter(), QStringLiteral("13(120)"));
        c.key(Qt::Key_G);
        QTest::keyClick(grid, Qt::Key_G);
        QVERIFY(!grid->isVisible());

        // The end of a long record scrolls into view and has its thumbnails made then.
        c.key(Qt::Key_G);
        QTest::keyClick(grid, Qt::Key_End);
        QCOMPARE(grid->currentIndex().row(), 119);
        QTRY_VERIFY(shows_thumbnail(119));
        // visualRect is in the viewport's coordinates, so the click goes to the viewport and not
        // to the grid. The End key above has already scrolled this cell into view.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(thumbnails->index(118)).center());
        QVERIFY(!grid->isVisible());
        QCOMPARE(c.counter(), QStringLiteral("119(120)"));
    }

    // However the view asks for its cells (a list in icon mode asks column by column in
    // blocks), the workers take them in reading order: a row starts only once all but a
    // worker's count of the rows before it are back.
    void the_grid_fills_in_reading_order()
    {
        // Builds the grid without a viewer, so the cache folder that overlay_case would set is set
        // by hand here and unset at the end.
        work_dir dir;
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path(QStringLiteral("cache"))));
        QStringList paths;
        for (int i = 0; i < 30; ++i) {
            paths << dir.path(QStringLiteral("images/p%1.jpg").arg(i, 2, 10, QChar(u'0')));
            write_test_picture(paths.last(), {600, 400});
        }
        picture_grid grid(QSize(1200, 800), 1.0, nullptr);
        grid.show_pictures(paths, 1);
        thumbnail_model* thumbnails = grid.thumbnails();
        // Row numbers in the order in which their thumbnails came back.
        QList<int> arrived;
        connect(thumbnails, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& first, const QModelIndex&, const QList<int>& roles) {
                    if (roles.contains(Qt::DecorationRole))
                        arrived << first.row();
                });
        // Three rows of ten, asked for as one paint, two columns at a time.
        for (int columns = 0; columns < 10; columns += 2)
            for (int row = 0; row < 3; ++row)
                for (int column = columns; column < columns + 2; ++column)
                    (void)thumbnails->data(thumbnails->index(row * 10 + column), Qt::DecorationRole);
        // The requests went in as 0, 1, 10, 11, 20, 21, 2, 3 and so on, far from reading order.
        QTRY_VERIFY(thumbnails->all_asked_done());
        QCOMPARE(arrived.size(), 30);
        // With i thumbnails back, no more than this many others can be under way, so the furthest
        // row that may come next is i + workers - 1. With 4 workers, rows 0 to 3 may come first.
        // Had they followed the order of asking, row 10 could turn up in third place, where the
        // limit is below 6.
        const int workers = thumbnail_workers().maxThreadCount();
        for (int i = 0; i < arrived.size(); ++i)
            QVERIFY2(arrived[i] < i + workers, qPrintable(QStringLiteral("row %1 came in place %2").arg(arrived[i]).arg(i + 1)));
        qunsetenv("XDG_CACHE_HOME");
    }
};

QTEST_MAIN(test_viewer_overlays)
#include "test_viewer_overlays.moc"
