/*
 * Drives the picture viewer, its record chooser and the info window as a user would, with clicks,
 * keys and wheel turns, and checks what the widgets then show. Records and picture files are first
 * written into a temporary working folder; a row chosen in a chooser reaches a viewer through the
 * hub they share, and the viewer's picture label decodes and draws the file. Decoding runs beside
 * the event loop, so tests either wait for the label to settle or ask it directly when a picture
 * has to be there at once. Sizes are compared with figures for two screen widths, and another
 * width aborts the run.
 */
#include "editor/editor_window.h"
#include "info/info_window.h"
#include "pictures/picture_service.h"
#include "store/archive_store.h"
#include "store/remembered_view.h"
#include "tests/testing/fixture.h"
#include "tests/testing/scripted_dialogs.h"
#include "tests/testing/widgets.h"
#include "ui/centring.h"
#include "ui/picture_label.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace {

// What the viewer must measure on the two screens it is checked on.
struct screen_figures {
    // Widths in pixels of 2, 4, 36 and 51 units, a unit being the screen width divided by 128.
    // They are whole numbers with the fraction dropped: on a screen 1366 wide a unit is 10.67, so
    // 4 units are 42.69 and the figure is 42, not 43.
    int unit2, unit4, unit36, unit51;
    QSize start_picture;
    // The size at which a picture of 4000 by 3000 is drawn inside start_picture, which is 88 by 59
    // units. At 1920 that box is 1320 by 885; the height is the tighter limit, so the width
    // becomes 885 * 4 / 3 = 1180.
    QSize shown_4000x3000;
    // Top-left corner of the chooser, which is 270 by 284 and centred. On 1920 by 1080 that gives
    // (1920 - 270) / 2 = 825 and (1080 - 284) / 2 = 398.
    QPoint chooser;
};

screen_figures figures_for(int screen_width)
{
    if (screen_width == 1920)
        return {30, 60, 540, 765, {1320, 885}, {1180, 885}, {825, 398}};
    if (screen_width == 1366)
        return {21, 42, 384, 544, {939, 629}, {839, 629}, {548, 242}};
    // qFatal ends the program, so no value has to be returned after it. A new screen size needs a
    // row of its own above before the tests that use these figures can run on it.
    qFatal("no figures for a screen %d wide", screen_width);
}

// What a viewer test needs, in an order that matters: dir comes first because pictures and records
// are reached by relative paths, and root, ask and hub come before the viewer that is given them.
// Members are destroyed in reverse, so the folder goes last.
struct viewer_case {
    work_dir dir;
    QWidget root;
    scripted_dialogs ask;
    viewer_hub hub;
    // A QPointer, because a viewer deletes itself once closed; tests wait for this to turn null to
    // know that the closing is complete.
    QPointer<viewer_window> viewer;

    viewer_case()
    {
        root.show();
        viewer = open_viewer();
    }
    ~viewer_case()
    {
        // Choosers have no parent and tests may open more viewers, so neither kind would go with
        // root. They are deleted here, in the destructor's body, while the hub, the dialogs and
        // root they were given still exist.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<record_chooser*>(w) || qobject_cast<viewer_window*>(w))
                delete w;
    }

    viewer_window* open_viewer() { return new viewer_window({&root, &ask}, hub); }

    // Presses Select in the given viewer, or in the case's own one when from is null, and returns
    // the chooser that this click opened. The windows present before the click are remembered,
    // because a test may already have other choosers open and the list of top-level widgets does
    // not tell which is new.
    record_chooser* select(viewer_window* from = nullptr)
    {
        QSet<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            before.insert(w);
        find<QPushButton>(from ? from : viewer.data(), "button_select")->click();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* chooser = qobject_cast<record_chooser*>(w); chooser && !before.contains(w))
                return chooser;
        qFatal("Select opened no chooser");
    }

    QString counter() const { return find<QLabel>(viewer, "label_number_image")->text(); }
    QPushButton* back() const { return find<QPushButton>(viewer, "button_before"); }
    QPushButton* next() const { return find<QPushButton>(viewer, "button_next"); }
    // Passes the label through settled before handing it out, so a test also calls this just to
    // let a step finish. To check that a picture is there without waiting, keep the pointer from
    // an earlier call and ask that instead.
    picture_label* picture() const { return settled(find<picture_label>(viewer, "image_label_select")); }
};

// A picture whose pixels alternate black and white, one pixel each: drawn pixel for pixel it
// shows as such, enlarged from a reduced copy it shows grey.
void write_checkerboard(const QString& path, QSize size, QRgb light = qRgb(255, 255, 255))
{
    // Format_RGB32 stores a pixel in 32 bits, which is what lets a scan line be written as an
    // array of QRgb. The pixel at (0, 0) is black, and (1, 0) and (0, 1) are light. Callers save
    // as PNG, which is lossless; JPEG would smear the single-pixel pattern.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = (x + y) % 2 ? light : qRgb(0, 0, 0);
    }
    QVERIFY(image.save(path));
}

// The point of the file under a point of the label (logical pixels), as drawn now.
QPointF file_point_under(picture_label* label, QPointF at)
{
    // The origin is where the file's top-left corner lies in the label, in device pixels, and is
    // negative when the picture sticks out to the left or top. The label point is therefore scaled
    // by the device ratio first. At ratio 1 and scale 1 with origin (-500, -400), label point
    // (100, 50) lies over file point (600, 450).
    const zoom_view v = label->view();
    return (at * label->devicePixelRatioF() - v.origin) / v.scale;
}

void turn_wheel(QWidget* widget, QPointF at, int delta, Qt::KeyboardModifiers modifiers = {})
{
    // The pixel delta stays empty and the angle delta carries the turn, in eighths of a degree:
    // 120 is one notch of a usual wheel, positive to zoom in. sendEvent delivers before it
    // returns, so the caller can read the new view on the next line.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

bool near(QPointF a, QPointF b)
{
    // The tolerance is absolute, so it also works at zero, where a relative comparison such as
    // qFuzzyCompare does not; the drag test compares an origin with (0, 0).
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

QStringList rows(record_chooser* chooser)
{
    return list_titles(find<QListView>(chooser, "listbox_select"));
}

void choose(record_chooser* chooser, const QString& title)
{
    click_row(find<QListView>(chooser, "listbox_select"), title);
}

// Writes the picture files that are not there yet and stores a record listing them in the given
// order. An existing file is left as it is, so size has no effect on it: records can share a
// picture, and a test can write files of special shapes beforehand and then store them through
// this.
void store_record(const QString& title, const QString& date, const QStringList& names, QSize size = {400, 300})
{
    QStringList paths;
    for (const QString& name : names) {
        const QString path = QStringLiteral("./images/") + name;
        if (!QFileInfo::exists(path))
            write_test_picture(path, size);
        paths << path;
    }
    store::insert(date, title, QStringLiteral("About %1: a longer description that wraps over several lines of "
                                              "the description box.").arg(title),
                  stored_picture_text(paths));
}

}  // namespace

class test_viewer : public QObject {
    Q_OBJECT
private slots:
    void the_viewer_is_laid_out_in_units_of_the_screen()
    {
        viewer_case c;
        const QSize screen = screen_size(c.viewer);
        const screen_figures f = figures_for(screen.width());
        QCOMPARE(c.viewer->frameGeometry().topLeft(), QPoint(0, 0));
        QCOMPARE(c.viewer->size(), screen);
        QCOMPARE(c.viewer->unit(), screen.width() / 128.0);
        // The viewer fills the screen but can still be resized, unlike the chooser and the info
        // window, whose minimum and maximum sizes are equal.
        QVERIFY(c.viewer->minimumSize() != c.viewer->maximumSize());
        QVERIFY(c.root.isMinimized());
        QCOMPARE(c.viewer->windowTitle(), QStringLiteral("Kestrova"));

        QCOMPARE(find<QPushButton>(c.viewer, "button_before")->width(), f.unit2);
        QCOMPARE(find<QPushButton>(c.viewer, "button_next")->width(), f.unit2);
        QCOMPARE(find<QPushButton>(c.viewer, "button_select")->width(), f.unit4);
        QCOMPARE(find<QPushButton>(c.viewer, "button_close")->width(), f.unit4);
        QCOMPARE(find<QLabel>(c.viewer, "label_number_image")->width(), f.unit4);
        QCOMPARE(find<QPlainTextEdit>(c.viewer, "textbox_record")->size(), QSize(f.unit36, f.unit51));
        QCOMPARE(find<QWidget>(c.viewer, "frame_right")->width(), f.unit36);
        auto* start = find<QLabel>(c.viewer, "label_image_select");
        QCOMPARE(start->size(), f.start_picture);
        // The pixmap is measured in logical pixels, so the check also holds on a screen whose
        // device ratio is above 1, where the pixmap itself has more pixels than the label's size
        // says.
        QCOMPARE(start->pixmap().deviceIndependentSize().toSize(), f.start_picture);
        QCOMPARE(find<QLabel>(c.viewer, "label_title")->text(), QStringLiteral("Kestrova"));
        // The font size is rounded, while the widths above drop their fraction. The padding
        // further down is rounded too: at 1366 one unit of 10.67 gives a padding of 11.
        QCOMPARE(find<QLabel>(c.viewer, "label_title")->font().pixelSize(), qRound(2 * c.viewer->unit()));

        // The grid keeps its natural size in the top-left corner: the picture area after one
        // unit's padding, the right column after the picture and its padding, the heading
        // centred over both, the button strip centred under the description.
        const int pad = qRound(c.viewer->unit());
        // The widgets sit inside nested frames, so their own x would count from the frame; mapTo
        // gives the distance from the viewer's left edge.
        const auto left_of = [&](const char* name) { return find<QWidget>(c.viewer, name)->mapTo(c.viewer, QPoint(0, 0)).x(); };
        QCOMPARE(left_of("frame_image_select"), pad);
        QCOMPARE(left_of("frame_right"), 2 * pad + f.start_picture.width());
        auto* heading = find<QLabel>(c.viewer, "label_title");
        // At 1920 the grid is 2 * 15 + 1320 + 540 = 1890 wide, so the heading's middle belongs at
        // 945, not at 960, the middle of the screen. One pixel of slack covers the rounding when
        // an odd width is halved.
        QVERIFY(qAbs(left_of("label_title") + heading->width() / 2.0 - (2 * pad + f.start_picture.width() + f.unit36) / 2.0) <= 1);
        auto* strip = find<QWidget>(c.viewer, "frame_buttons");
        QVERIFY(qAbs(left_of("frame_buttons") - (left_of("frame_right") + (f.unit36 - strip->width()) / 2)) <= 1);

        // Before a record is chosen the step buttons do nothing.
        c.back()->click();
        c.next()->click();
        QTest::keyClick(c.viewer, Qt::Key_Right);
        QCOMPARE(c.counter(), QStringLiteral("Images"));
        QVERIFY(start->isVisible());
    }

    void the_chooser_lists_searches_and_shows_records()
    {
        viewer_case c;
        store_record(QStringLiteral("Moon"), QStringLiteral("01.05.2024"), {"a.jpg"});
        store_record(QStringLiteral("Sea"), QStringLiteral("12.05.2024"), {"b.jpg"});
        store_record(QStringLiteral("Lunar moon"), QStringLiteral("03.06.2025"), {"big.jpg", "c.jpg", "d.jpg"}, {4000, 3000});
        record_chooser* chooser = c.select();
        const screen_figures f = figures_for(screen_size(c.viewer).width());
        QCOMPARE(chooser->geometry(), QRect(f.chooser, QSize(270, 284)));
        QCOMPARE(chooser->minimumSize(), chooser->maximumSize());
        auto* list = find<QListView>(chooser, "listbox_select");
        auto* bar = find<QScrollBar>(chooser, "scrollbar_select");
        QCOMPARE(list->pos(), QPoint(12, 110));
        QCOMPARE(bar->x(), list->geometry().right() + 1);
        QCOMPARE(bar->height(), list->height());
        QVERIFY(bar->geometry().right() < 270);
        // The record stored last stands first. The dates run the same way as the insertions here,
        // so this list fits both orders.
        QCOMPARE(rows(chooser), (QStringList{"Lunar moon", "Sea", "Moon"}));
        // Ten rows show exactly; with three records nothing scrolls, and the bar says so.
        QCOMPARE(list->viewport()->height(), 10 * list->sizeHintForRow(0));
        QCOMPARE(bar->maximum(), list->verticalScrollBar()->maximum());
        QCOMPARE(bar->maximum(), 0);
        // The scroll bar is a widget of its own beside the list, so its range, its page step and
        // its position have to be carried over from the list's built-in bar, and moves of it
        // carried back.
        QCOMPARE(bar->pageStep(), list->verticalScrollBar()->pageStep());

        auto* entry = find<QLineEdit>(chooser, "entry_select");
        QCOMPARE(entry->placeholderText(), QStringLiteral("Search by title"));
        // The search looks at more than titles: 2024 occurs in the dates of Sea and Moon, while
        // Lunar moon is dated 2025 and drops out.
        QTest::keyClicks(entry, QStringLiteral("2024"));
        QCOMPARE(rows(chooser), (QStringList{"Sea", "Moon"}));
        // A click empties the entry but does not search again, so the rows stay filtered until
        // View all is pressed. The search runs on key releases.
        QTest::mouseClick(entry, Qt::LeftButton);
        QVERIFY(entry->text().isEmpty());
        QCOMPARE(rows(chooser), (QStringList{"Sea", "Moon"}));
        find<QPushButton>(chooser, "button_view_all")->click();
        QCOMPARE(rows(chooser), (QStringList{"Lunar moon", "Sea", "Moon"}));

        // Twelve records scroll: the bar follows the list and moves it.
        for (int i = 0; i < 9; ++i)
            store_record(QStringLiteral("More %1").arg(i), QStringLiteral("01.01.2026"), {"a.jpg"});
        find<QPushButton>(chooser, "button_view_all")->click();
        QCOMPARE(bar->maximum(), list->verticalScrollBar()->maximum());
        // Three records and nine more make twelve, two beyond the ten rows that fit. The search
        // for moon below leaves few enough rows for the range to fall back to 0.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCOMPARE(list->verticalScrollBar()->value(), bar->maximum());
        QTest::keyClicks(entry, QStringLiteral("moon"));
        QCOMPARE(bar->maximum(), 0);

        choose(chooser, QStringLiteral("Lunar moon"));
        QCOMPARE(find<QLabel>(c.viewer, "label_title_record")->text(), QStringLiteral("Lunar moon"));
        QVERIFY(find<QPlainTextEdit>(c.viewer, "textbox_record")->toPlainText().startsWith(QStringLiteral("About Lunar moon")));
        QCOMPARE(c.counter(), QStringLiteral("1(3)"));
        // picture_size is the size of the drawn picture, 1180 by 885 at 1920, while the label
        // keeps the full box of 1320 by 885. The layout therefore does not shift with the shape of
        // a picture.
        QCOMPARE(c.picture()->picture_size(), f.shown_4000x3000);
        QCOMPARE(c.picture()->size(), f.start_picture);
        QVERIFY(!find<QLabel>(c.viewer, "label_image_select")->isVisible());
        QCOMPARE(entry->text(), QStringLiteral("Lunar moon"));

        // The chosen title in the entry is what the next key release searches for.
        QTest::keyClick(entry, Qt::Key_End);
        QCOMPARE(rows(chooser), QStringList{"Lunar moon"});
    }

    void stepping_with_buttons_and_keys()
    {
        viewer_case c;
        store_record(QStringLiteral("One"), QStringLiteral("01.05.2024"), {"one.jpg"});
        store_record(QStringLiteral("Three"), QStringLiteral("02.05.2024"), {"a.jpg", "b.jpg", "c.jpg"});
        record_chooser* chooser = c.select();

        choose(chooser, QStringLiteral("One"));
        QCOMPARE(c.counter(), QStringLiteral("1(1)"));
        // With a single picture there is nowhere to step, so the first and the last picture are
        // the same one and both buttons are disabled.
        QVERIFY(!c.back()->isEnabled() && !c.next()->isEnabled());

        choose(chooser, QStringLiteral("Three"));
        QCOMPARE(c.counter(), QStringLiteral("1(3)"));
        QVERIFY(!c.back()->isEnabled() && c.next()->isEnabled());
        c.next()->click();
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
        QVERIFY(c.back()->isEnabled() && c.next()->isEnabled());
        QTest::keyClick(c.viewer, Qt::Key_Right);
        QCOMPARE(c.counter(), QStringLiteral("3(3)"));
        QVERIFY(!c.next()->isEnabled());
        // At the last picture the key does nothing: stepping does not wrap round to the first.
        QTest::keyClick(c.viewer, Qt::Key_PageDown);
        QCOMPARE(c.counter(), QStringLiteral("3(3)"));
        QTest::keyClick(c.viewer, Qt::Key_Left);
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
        QTest::keyClick(c.viewer, Qt::Key_PageUp);
        QCOMPARE(c.counter(), QStringLiteral("1(3)"));
        // Moves back to the third picture, so that the 1(1) below shows that a new choice resets
        // the position and does not merely find it at the start.
        c.next()->click();
        c.next()->click();

        // Another record starts at its first picture.
        choose(chooser, QStringLiteral("One"));
        QCOMPARE(c.counter(), QStringLiteral("1(1)"));

        // Closing the chooser leaves the viewer working.
        choose(chooser, QStringLiteral("Three"));
        QTest::keyClick(chooser, Qt::Key_Escape);
        QTRY_VERIFY(!chooser->isVisible());
        c.next()->click();
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
        QVERIFY(c.root.isMinimized());

        QTest::keyClick(c.viewer, Qt::Key_Escape);
        // The viewer is deleted through the event loop after Escape, so this has to keep
        // processing events until the pointer is null. Closing it also brings the main window back
        // from being minimized.
        QTRY_VERIFY(c.viewer.isNull());
        QVERIFY(!c.root.isMinimized());
    }

    void a_missing_picture_shows_a_placeholder_and_stepping_goes_on()
    {
        viewer_case c;
        // Inserted directly, as store_record would create the file. The text ends in a separator,
        // and the empty entry after it counts as a picture too, which is why the counter shows 2
        // and there is a step to take.
        store::insert(QStringLiteral("01.01.2025"), QStringLiteral("Gone"), QString(),
                      QStringLiteral("./images/gone.jpg, "));
        record_chooser* chooser = c.select();
        // The capture has to be in place before the choice, because the message searched for at
        // the end is caused by the picture that cannot be read.
        captured_output err(2);
        choose(chooser, QStringLiteral("Gone"));
        QVERIFY(c.picture()->shows_placeholder());
        QVERIFY(c.picture()->text().contains(QStringLiteral("gone.jpg")));
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
        c.next()->click();
        QCOMPARE(c.counter(), QStringLiteral("2(2)"));
        QVERIFY(err.text().contains(QStringLiteral("kestrova: resize_select: ")));
    }

    void steps_show_pictures_decoded_ahead_only_while_their_files_are_unchanged()
    {
        viewer_case c;
        // Six pictures, each of its own shape, so the size on show tells which one it is.
        QStringList paths;
        for (int i = 0; i < 6; ++i) {
            paths << QStringLiteral("./images/p%1.jpg").arg(i);
            write_test_picture(paths.back(), QSize(300 + 100 * i, 300));
        }
        store::insert(QStringLiteral("01.01.2025"), QStringLiteral("Six"), QString(), stored_picture_text(paths));
        const double unit = c.viewer->unit();
        // The box is passed unrounded, as 88 by 59 units. At 1920 it is 1320 by 885, so p1, 400 by
        // 300, is shown at 1180 by 885, while p2, 500 by 300, is limited by the width and shown at
        // 1320 by 792.
        const auto fitted = [unit](int w, int h) { return fit_size(w, h, 88 * unit, 59 * unit); };
        choose(c.select(), QStringLiteral("Six"));
        picture_label* label = c.picture();
        QCOMPARE(label->picture_size(), fitted(300, 300));

        // The next and the last picture are decoded ahead, so a step shows the next at once.
        QTRY_COMPARE(label->ready_pictures(), 3);
        // The three are p0 on show, p1 as the next and p5 as the last. The step to p1 adds p2 and
        // makes four, the step to p2 adds p3 and makes five. Waiting for these counts matters: a
        // file changed before it was decoded ahead would not test whether the old decode is thrown
        // away.
        c.next()->click();
        // Asked of the label itself: c.picture() would wait, and then a picture decoded only after
        // the click would pass as well.
        QVERIFY(!label->waiting());
        QCOMPARE(label->shown_path(), paths[1]);
        QCOMPARE(label->picture_size(), fitted(400, 300));
        QCOMPARE(label->accessibleDescription(), QStringLiteral("p1.jpg, picture 2 of 6"));

        // Rewritten in place after it was decoded ahead: the step reads the file anew.
        QTRY_COMPARE(label->ready_pictures(), 4);
        // The new shape, 900 by 300, differs from the old 500 by 300, so a stale decode would show
        // up as another size.
        write_test_picture(paths[2], QSize(900, 300), Qt::red);
        c.next()->click();
        QCOMPARE(c.counter(), QStringLiteral("3(6)"));
        QCOMPARE(c.picture()->picture_size(), fitted(900, 300));

        // Deleted after it was decoded ahead: the step tells that it is gone.
        QTRY_COMPARE(label->ready_pictures(), 5);
        QVERIFY(QFile::remove(paths[3]));
        c.next()->click();
        QVERIFY(c.picture()->shows_placeholder());
        QVERIFY(label->text().contains(QStringLiteral("p3.jpg")));

        // Five keys pressed back to back end on the sixth picture, and no older one comes
        // after it.
        QTest::keyClick(c.viewer, Qt::Key_Home);
        // Lets the step to the first picture finish, so that the five keys below start from a
        // settled picture and outrun just the decodes they cause themselves.
        c.picture();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(c.viewer, Qt::Key_Right);
        QCOMPARE(c.counter(), QStringLiteral("6(6)"));
        QCOMPARE(c.picture()->shown_path(), paths[5]);
        // Once no decode runs any more, whatever they sent has arrived: still the sixth.
        QTRY_COMPARE(picture_service::decodes_running(), 0);
        // A decode that has ended may still have its result queued for this thread. Delivering it
        // now gives a late, older picture its chance to replace the sixth before the check.
        QCoreApplication::processEvents();
        QCOMPARE(label->shown_path(), paths[5]);
        QCOMPARE(label->picture_size(), fitted(800, 300));
    }

    void zoom_keys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<double>("scale");  // 0: the fit; below 0: so many times the fit
        QTest::newRow("1: 100 %") << "1" << 1.0;
        // One step multiplies the scale by 1.25. Starting from the fit the result depends on the
        // screen, hence the negative form; after the key 1 it does not, so the rows below give
        // 1.25 and 1 / 1.25 = 0.8 as plain scales.
        QTest::newRow("+") << "+" << -1.25;
        QTest::newRow("=") << "=" << -1.25;
        QTest::newRow("+ then -: the fit") << "+-" << 0.0;
        QTest::newRow("- never below the fit") << "--" << 0.0;
        QTest::newRow("1 then 0: the fit") << "10" << 0.0;
        QTest::newRow("1 then +") << "1+" << 1.25;
        QTest::newRow("1 then -") << "1-" << 0.8;
        // Nine steps from 1 reach 1.25^9 = 7.45, and the tenth would give 9.31 but stops at 8. The
        // last two of the twelve presses check that it stays there.
        QTest::newRow("no further than 8") << "1++++++++++++" << 8.0;
    }
    void zoom_keys()
    {
        QFETCH(QString, keys);
        QFETCH(double, scale);
        viewer_case c;
        store_record(QStringLiteral("Two"), QStringLiteral("01.05.2024"), {"p.jpg", "q.jpg"}, {4000, 3000});
        record_chooser* chooser = c.select();
        choose(chooser, QStringLiteral("Two"));
        picture_label* label = c.picture();
        const double fit = label->view().scale;
        // Zooming out stops at the fit, so the row that expects 0.8 makes sense only if the fit is
        // clearly smaller. At 1920 it is 885 / 3000 = 0.295.
        QVERIFY(fit < 0.75);
        QTest::keyClicks(c.viewer, keys);
        // Turns the column's code into a scale. For + at 1920, -1.25 becomes 1.25 * 0.295 =
        // 0.36875, which the description below rounds to 37 %.
        const double expected = scale == 0 ? fit : scale < 0 ? -scale * fit : scale;
        QVERIFY2(qFuzzyCompare(label->view().scale, expected), qPrintable(QString::number(label->view().scale)));
        QCOMPARE(label->zoomed(), scale != 0);
        const QString described =
            scale == 0 ? QString() : QStringLiteral(", zoomed to %1 %").arg(std::lround(expected * 100));
        QCOMPARE(label->accessibleDescription(), QStringLiteral("p.jpg, picture 1 of 2") + described);
        // Zoomed about the middle of the box.
        const QPointF middle = QPointF(label->width(), label->height()) / 2;
        // The fit centres the picture, so the middle of the box lies over (2000, 1500), the middle
        // of a 4000 by 3000 file. Zooming by key has to keep it there, which makes the check valid
        // for the rows that end at the fit too.
        QVERIFY(near(file_point_under(label, middle), QPointF(2000, 1500)));
        // The counter and the picture size on show are the fit's whatever the zoom.
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
        QCOMPARE(label->picture_size(), figures_for(screen_size(c.viewer).width()).shown_4000x3000);

        // A step, and a step back, show the pictures fitted.
        QTest::keyClick(c.viewer, Qt::Key_Right);
        QCOMPARE(c.counter(), QStringLiteral("2(2)"));
        QVERIFY(!c.picture()->zoomed());
        QCOMPARE(label->accessibleDescription(), QStringLiteral("q.jpg, picture 2 of 2"));
        QTest::keyClicks(c.viewer, keys);
        QTest::keyClick(c.viewer, Qt::Key_Home);
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
        QVERIFY(!c.picture()->zoomed());
        QCOMPARE(label->view().scale, fit);
        // So does choosing the record again.
        QTest::keyClicks(c.viewer, keys);
        choose(chooser, QStringLiteral("Two"));
        QVERIFY(!c.picture()->zoomed());
        QCOMPARE(label->accessibleDescription(), QStringLiteral("p.jpg, picture 1 of 2"));
    }

    void the_wheel_a_double_click_and_a_drag_zoom_and_pan()
    {
        viewer_case c;
        store_record(QStringLiteral("Two"), QStringLiteral("01.05.2024"), {"p.jpg", "q.jpg"}, {4000, 3000});
        record_chooser* chooser = c.select();
        choose(chooser, QStringLiteral("Two"));
        picture_label* label = c.picture();
        const double fit = label->view().scale;
        const double ratio = label->devicePixelRatioF();
        // Deliberately off the centre, so that zooming about the pointer and zooming about the
        // middle give different results, yet inside the drawn picture. At 1920 with ratio 1 it is
        // (396, 531), over file point (1105, 1800), because the fitted picture begins 70 pixels
        // from the left.
        const QPointF at(label->width() * 0.3, label->height() * 0.6);
        const QPointF under = file_point_under(label, at);

        // Plain and with Ctrl, the wheel zooms about the pointer.
        turn_wheel(label, at, 120);
        QVERIFY(qFuzzyCompare(label->view().scale, fit * 1.25));
        QVERIFY(near(file_point_under(label, at), under));
        turn_wheel(label, at, 240, Qt::ControlModifier);
        // A delta of 240 is two notches and has to act as two single steps, taking the scale from
        // 1.25 to about 1.95 times the fit.
        QVERIFY(qFuzzyCompare(label->view().scale, zoomed_in(zoomed_in(fit * 1.25, fit), fit)));
        QVERIFY(near(file_point_under(label, at), under));
        // Three notches out would already return to the fit; the two extra ones check that the
        // scale goes no lower.
        turn_wheel(label, at, -120 * 5);
        QVERIFY(!label->zoomed());

        // A double click goes to 100 % about the click, and back to the fit.
        const QPoint click = at.toPoint();
        const QPointF clicked = file_point_under(label, click);
        QTest::mouseDClick(label, Qt::LeftButton, {}, click);
        QCOMPARE(label->view().scale, 1.0);
        QVERIFY(near(file_point_under(label, click), clicked));
        QCOMPARE(label->accessibleDescription(), QStringLiteral("p.jpg, picture 1 of 2, zoomed to 100 %"));

        // A drag with button 1 moves the picture with the pointer.
        const QPointF before = label->view().origin;
        QTest::mousePress(label, Qt::LeftButton, {}, click);
        QTest::mouseMove(label, click + QPoint(-100, -50));
        QTest::mouseRelease(label, Qt::LeftButton, {}, click + QPoint(-100, -50));
        // The pointer moves in logical pixels and the origin is kept in device pixels, hence the
        // ratio.
        QVERIFY(near(label->view().origin, before + QPointF(-100, -50) * ratio));
        // Shift with an arrow pans by a tenth of the box; the arrow alone still steps.
        const QPointF dragged = label->view().origin;
        QTest::keyClick(c.viewer, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(c.viewer, Qt::Key_Up, Qt::ShiftModifier);
        // Panning right moves the picture left, so the origin's x falls, and panning up raises its
        // y. At 1920 with ratio 1 that is (-132, +88.5).
        QVERIFY(near(label->view().origin, dragged + QPointF(-label->width(), label->height()) * ratio / 10));
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
        // Dragged far past a corner, the picture stops with its edge on the box's edge.
        for (int i = 0; i < 3; ++i) {
            // Every drag covers the box less 10 pixels each way. At 1920 with ratio 1 the origin
            // starts near (-941, -1230) and three drags add up to (3930, 2625), so without the
            // stop it would end far past (0, 0).
            QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseMove(label, QPoint(label->width() - 5, label->height() - 5));
            QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() - 5, label->height() - 5));
        }
        QVERIFY(near(label->view().origin, QPointF(0, 0)));
        QTest::mouseDClick(label, Qt::LeftButton, {}, click);
        QVERIFY(!label->zoomed());

        // At the fit a drag moves nothing, and a step shows the next picture fitted.
        const zoom_view fitted = label->view();
        QTest::mousePress(label, Qt::LeftButton, {}, click);
        QTest::mouseMove(label, click + QPoint(-100, -50));
        QTest::mouseRelease(label, Qt::LeftButton, {}, click + QPoint(-100, -50));
        QCOMPARE(label->view(), fitted);
        QTest::mouseDClick(label, Qt::LeftButton, {}, click);
        QTest::keyClick(c.viewer, Qt::Key_Right);
        QCOMPARE(c.counter(), QStringLiteral("2(2)"));
        QVERIFY(!c.picture()->zoomed());

        // Typed into the description box, the zoom keys are text.
        auto* description = find<QPlainTextEdit>(c.viewer, "textbox_record");
        description->setFocus();
        QTest::keyClicks(description, QStringLiteral("1+"));
        QVERIFY(!label->zoomed());
        QVERIFY(description->toPlainText().contains(QStringLiteral("1+")));
    }

    void at_100_percent_each_pixel_of_the_file_is_one_of_the_screen()
    {
        viewer_case c;
        // Larger than the picture box on both screens, so at 100 % the picture covers the whole
        // label and no background enters the comparison.
        write_checkerboard(QStringLiteral("./images/check.png"), {3000, 2000});
        store::insert(QStringLiteral("01.01.2025"), QStringLiteral("Check"), QString(), QStringLiteral("./images/check.png"));
        choose(c.select(), QStringLiteral("Check"));
        picture_label* label = c.picture();
        QTest::keyClick(c.viewer, Qt::Key_1);
        // After the key the label may first draw an enlarged reduced copy, which is grey; sharp()
        // tells when the part decoded at full size is on show, and a grab before that would not
        // match.
        QTRY_VERIFY_WITH_TIMEOUT(label->sharp(), 20000);
        const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), label->size() * label->devicePixelRatioF());
        // Subtracting the origin turns a screen position into a file position, whose parity gives
        // the expected colour. With origin x at -840, screen column 0 shows file column 840. The
        // mismatches are added up and compared once, instead of one check for each of over a
        // million pixels.
        const QPoint origin(qRound(label->view().origin.x()), qRound(label->view().origin.y()));
        int wrong = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                wrong += shot.pixel(x, y) != ((x - origin.x() + y - origin.y()) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        QCOMPARE(wrong, 0);
    }

    void a_part_of_a_file_is_used_only_while_the_file_is_unchanged_data()
    {
        QTest::addColumn<bool>("zoomed_first");
        QTest::newRow("changed before the zoom") << false;
        QTest::newRow("changed while zoomed") << true;
    }
    void a_part_of_a_file_is_used_only_while_the_file_is_unchanged()
    {
        QFETCH(bool, zoomed_first);
        viewer_case c;
        const QString path = QStringLiteral("./images/check.png");
        // Large enough that at 100 % just a part of the file is needed, which leaves room to pan
        // to a part that has not been decoded.
        write_checkerboard(path, {4000, 4000});
        store::insert(QStringLiteral("01.01.2025"), QStringLiteral("Check"), QString(), path);
        choose(c.select(), QStringLiteral("Check"));
        picture_label* label = c.picture();
        if (zoomed_first) {
            QTest::keyClick(c.viewer, Qt::Key_1);
            QTRY_VERIFY_WITH_TIMEOUT(label->sharp(), 20000);
        }
        // Replaced by a red and green board of another shape.
        write_checkerboard(path, {2000, 3000}, qRgb(255, 0, 0));
        // When zoomed first, the view is already at 100 % and this key changes nothing, so the
        // panning is what asks for a new part. Otherwise it is the first request for a part, made
        // after the file was replaced.
        QTest::keyClick(c.viewer, Qt::Key_1);
        // Panned out of the part decoded, so that a new part is needed.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(c.viewer, Qt::Key_Down, Qt::ShiftModifier);
        // The file is read anew and shown fitted; nothing of the old one is drawn.
        QTRY_VERIFY_WITH_TIMEOUT(!label->zoomed() && !label->waiting(), 20000);
        const double unit = c.viewer->unit();
        // The old file was square; the new one is shown at 590 by 885 on a 1920 screen, so the
        // size tells that the whole picture was read again and not merely the part.
        QTRY_COMPARE(label->picture_size(), fit_size(2000, 3000, 88 * unit, 59 * unit));
        QTest::keyClick(c.viewer, Qt::Key_1);
        QTRY_VERIFY_WITH_TIMEOUT(label->sharp(), 20000);
        const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb middle = shot.pixel(shot.width() / 2, shot.height() / 2);
        QVERIFY(middle == qRgb(255, 0, 0) || middle == qRgb(0, 0, 0));
        // Two neighbours of different colours, the first one pure red or black, can come only from
        // the new board drawn pixel for pixel: the old one had white, and a reduced copy would
        // blend the two.
        QVERIFY(shot.pixel(shot.width() / 2 + 1, shot.height() / 2) != middle);
    }

    void pictures_decoded_ahead_for_end_and_the_next_row_are_used_only_while_unchanged_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("change");
        for (const char* key : {"End", "Down to the next row"})
            for (const char* change : {"none", "rewritten", "deleted"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(key, change))) << key << change;
    }
    void pictures_decoded_ahead_for_end_and_the_next_row_are_used_only_while_unchanged()
    {
        QFETCH(QString, key);
        QFETCH(QString, change);
        // The order of the steps is what is tested: wait until the decoding ahead is done, change
        // the target file, then press the key that shows it.
        viewer_case c;
        // Every picture of its own shape, so the size on show tells which one it is.
        int width = 300;
        for (const char* title : {"One", "Two"}) {
            QStringList names;
            for (int i = 1; i <= 4; ++i) {
                names << QStringLiteral("%1-%2.jpg").arg(QLatin1String(title)).arg(i);
                write_test_picture(QStringLiteral("./images/") + names.back(), QSize(width, 300));
                width += 100;
            }
            // The files exist by now with widths 300 to 600 for One and 700 to 1000 for Two, so
            // store_record keeps them and just stores the record.
            store_record(QString::fromLatin1(title), QStringLiteral("01.01.2025"), names);
        }
        record_chooser* chooser = c.select();
        auto* list = find<QListView>(chooser, "listbox_select");
        // Both records have the same date, so the order is read from the list instead of assumed.
        // The target is then the fourth picture of the top row's record for End, or the first
        // picture of the record below it for Down.
        const QStringList titles = rows(chooser);
        choose(chooser, titles[0]);
        picture_label* label = c.picture();
        const bool end = key == QStringLiteral("End");
        const QString target = QStringLiteral("./images/%1-%2.jpg").arg(end ? titles[0] : titles[1]).arg(end ? 4 : 1);
        // Read before the change, as the file may be gone or have another size afterwards. The
        // rewritten size, 1500 by 300, matches none of the eight original shapes.
        const QSize stored = QImageReader(target).size();
        QTRY_VERIFY(label->ahead_done());

        if (change == QStringLiteral("rewritten"))
            write_test_picture(target, QSize(1500, 300), Qt::red);
        else if (change == QStringLiteral("deleted"))
            QVERIFY(QFile::remove(target));
        if (end) {
            QTest::keyClick(c.viewer, Qt::Key_End);
        } else {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);
        }
        const double unit = c.viewer->unit();
        const auto fitted = [unit](QSize size) { return fit_size(size.width(), size.height(), 88 * unit, 59 * unit); };
        if (change == QStringLiteral("none")) {
            // Decoded ahead: on show at once, without a wait.
            QVERIFY(!label->waiting());
            QCOMPARE(label->shown_path(), target);
            QCOMPARE(label->picture_size(), fitted(stored));
        } else if (change == QStringLiteral("rewritten")) {
            QCOMPARE(c.picture()->shown_path(), target);
            QCOMPARE(label->picture_size(), fitted(QSize(1500, 300)));
        } else {
            QVERIFY(c.picture()->shows_placeholder());
            QVERIFY(label->text().contains(QFileInfo(target).fileName()));
        }
    }

    void windows_opened_one_after_another_share_one_read_of_the_table()
    {
        viewer_case c;
        store_record(QStringLiteral("One"), QStringLiteral("01.05.2024"), {"a.jpg"});
        store_record(QStringLiteral("Two"), QStringLiteral("02.05.2024"), {"b.jpg"});
        // The count is compared with its value here rather than with a fixed number, because
        // earlier tests in the same process have read the table too.
        const int before = store::remembered_view::reads();
        record_chooser* first = c.select();
        QCOMPARE(store::remembered_view::reads(), before + 1);
        record_chooser* second = c.select();
        const std::unique_ptr<editor_window> editor(new editor_window({&c.root, &c.ask}));
        // A second chooser and an editor, which are different kinds of window, both fill their
        // lists from the read made for the first chooser.
        QCOMPARE(store::remembered_view::reads(), before + 1);
        QCOMPARE(rows(second), rows(first));
        QCOMPARE(list_titles(find<QListView>(editor.get(), "listbox_list_record_admin")).size(), 2);

        // A write moves the database file on: the next window reads the table again, once.
        store_record(QStringLiteral("Three"), QStringLiteral("03.05.2024"), {"c.jpg"});
        record_chooser* third = c.select();
        QCOMPARE(store::remembered_view::reads(), before + 2);
        QCOMPARE(rows(third).size(), 3);
        find<QPushButton>(first, "button_view_all")->click();
        QCOMPARE(rows(first), rows(third));
        // The older chooser picks up the third record through View all, but from the read already
        // made for the newest chooser, so the count stays.
        QCOMPARE(store::remembered_view::reads(), before + 2);
    }

    void two_choosers_share_the_record_chosen_last()
    {
        viewer_case c;
        store_record(QStringLiteral("First"), QStringLiteral("01.05.2024"), {"a.jpg", "b.jpg"});
        store_record(QStringLiteral("Second"), QStringLiteral("02.05.2024"), {"c.jpg", "d.jpg", "e.jpg"});
        record_chooser* one = c.select();
        record_chooser* two = c.select();
        QCOMPARE(one->pos(), two->pos());
        choose(one, QStringLiteral("First"));
        choose(two, QStringLiteral("Second"));
        QCOMPARE(find<QLabel>(c.viewer, "label_title_record")->text(), QStringLiteral("Second"));
        // A choice made in one chooser does not touch the entry of the other, though both feed the
        // same viewer. The counter below shows 2(3), as Second has three pictures and First has
        // two.
        QCOMPARE(find<QLineEdit>(one, "entry_select")->text(), QStringLiteral("First"));
        c.next()->click();
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
    }

    void a_chooser_outlives_its_viewer()
    {
        viewer_case c;
        store_record(QStringLiteral("First"), QStringLiteral("01.05.2024"), {"a.jpg"});
        store_record(QStringLiteral("Second"), QStringLiteral("02.05.2024"), {"b.jpg", "c.jpg"});
        record_chooser* chooser = c.select();
        // It stays above the viewer it was opened from, without being the viewer's child.
        QCOMPARE(chooser->windowHandle()->transientParent(), c.viewer->windowHandle());
        // A child would be deleted together with the viewer; the transient parent gives the
        // stacking order without that ownership.
        QVERIFY(!chooser->parentWidget());
        choose(chooser, QStringLiteral("First"));
        c.viewer->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), c.viewer.data());
        find<QPushButton>(c.viewer, "button_close")->click();
        QTRY_VERIFY(c.viewer.isNull());
        QVERIFY(!c.root.isMinimized());
        QVERIFY(chooser->isVisible());
        // The main window came back; the chooser comes forward over it.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(chooser));

        // No viewer is open now, so the choice has no effect: the entry keeps the title chosen
        // before.
        choose(chooser, QStringLiteral("Second"));
        QCOMPARE(find<QLineEdit>(chooser, "entry_select")->text(), QStringLiteral("First"));

        // A new viewer starts afresh and takes the choices of the old chooser.
        c.viewer = c.open_viewer();
        // The new viewer shows nothing from the choices made before it was opened; it waits for
        // the next one.
        QCOMPARE(c.counter(), QStringLiteral("Images"));
        c.next()->click();
        QCOMPARE(c.counter(), QStringLiteral("Images"));
        choose(chooser, QStringLiteral("First"));
        QCOMPARE(find<QLabel>(c.viewer, "label_title_record")->text(), QStringLiteral("First"));
        QCOMPARE(c.counter(), QStringLiteral("1(1)"));
    }

    void with_two_viewers_each_shows_and_steps_through_its_own_record()
    {
        viewer_case c;
        store_record(QStringLiteral("R"), QStringLiteral("01.05.2024"), {"a.jpg", "b.jpg"});
        store_record(QStringLiteral("S"), QStringLiteral("02.05.2024"), {"c.jpg", "d.jpg", "e.jpg"});
        QPointer<viewer_window> older = c.viewer;
        QPointer<viewer_window> newer = c.open_viewer();
        record_chooser* from_older = c.select(older);
        record_chooser* from_newer = c.select(newer);
        choose(from_older, QStringLiteral("R"));
        choose(from_newer, QStringLiteral("S"));
        QCOMPARE(find<QLabel>(older, "label_title_record")->text(), QStringLiteral("R"));
        QCOMPARE(find<QLabel>(newer, "label_title_record")->text(), QStringLiteral("S"));
        // Each viewer's >> steps through the record it shows, under its own title.
        find<QPushButton>(older, "button_next")->click();
        QCOMPARE(find<QLabel>(older, "label_number_image")->text(), QStringLiteral("2(2)"));
        find<QPushButton>(newer, "button_next")->click();
        QCOMPARE(find<QLabel>(newer, "label_number_image")->text(), QStringLiteral("2(3)"));

        // Once its viewer is closed, a chooser shows its choice in the viewer opened last.
        find<QPushButton>(older, "button_close")->click();
        QTRY_VERIFY(older.isNull());
        choose(from_older, QStringLiteral("R"));
        // The newer viewer gives up S for R, and its next step counts in R's two pictures, no
        // longer in the three of S.
        QCOMPARE(find<QLabel>(newer, "label_title_record")->text(), QStringLiteral("R"));
        find<QPushButton>(newer, "button_next")->click();
        QCOMPARE(find<QLabel>(newer, "label_number_image")->text(), QStringLiteral("2(2)"));
        delete newer.data();
    }

    void a_title_of_any_length_leaves_every_control_on_screen_data()
    {
        QTest::addColumn<QString>("title");
        // 1200 characters that can wrap at spaces, against 3000 wide letters below with no place
        // to break; the two need different ways of keeping the label narrow.
        QTest::newRow("words") << QStringLiteral("A long walk by the lake shore ").repeated(40);
        QTest::newRow("no spaces") << QString(3000, u'W');
        QTest::newRow("markup") << QStringLiteral("<b>bold</b> & <i>not</i>");
    }
    void a_title_of_any_length_leaves_every_control_on_screen()
    {
        QFETCH(QString, title);
        viewer_case c;
        store_record(title, QStringLiteral("01.05.2024"), {"a.jpg"});
        choose(c.select(), title);
        QApplication::processEvents();
        auto* label = find<QLabel>(c.viewer, "label_title_record");
        const QSize screen = screen_size(c.viewer);
        // Fewer than three line breaks means at most three lines. A longer title is cut in the
        // label, so the tool tip and the accessible description have to carry it whole.
        QVERIFY(label->text().count(u'\n') < 3);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->toolTip(), title);
        QCOMPARE(label->accessibleDescription(), title);
        const QRect on_screen(label->mapTo(c.viewer, QPoint(0, 0)), label->size());
        QVERIFY(on_screen.right() < screen.width());
        for (const char* name : {"button_select", "button_before", "button_next", "button_close"}) {
            auto* button = find<QPushButton>(c.viewer, name);
            const QPoint bottom_right = button->mapTo(c.viewer, QPoint(button->width(), button->height()));
            QVERIFY2(bottom_right.y() <= screen.height() && bottom_right.x() <= screen.width(), name);
        }
        // Of the three titles just the markup one is this short. It has to appear with its tags as
        // typed, not as bold and italic text.
        if (title.size() < 100)
            QCOMPARE(label->text(), title);
    }

    void keys_step_wherever_the_focus_is_and_never_past_a_disabled_button()
    {
        viewer_case c;
        store_record(QStringLiteral("R"), QStringLiteral("01.05.2024"), {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
        record_chooser* chooser = c.select();
        // Down from the search goes into the list without choosing; Enter chooses.
        auto* entry = find<QLineEdit>(chooser, "entry_select");
        auto* list = find<QListView>(chooser, "listbox_select");
        // Press and release go to different widgets on purpose: the press moves the focus into the
        // list, so in real use the release arrives there. That release must not count as choosing
        // the row.
        QTest::keyPress(entry, Qt::Key_Down);
        QTest::keyRelease(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(c.counter(), QStringLiteral("Images"));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(c.counter(), QStringLiteral("1(4)"));
        QCOMPARE(c.picture()->accessibleName(), QStringLiteral("Picture"));
        QCOMPARE(c.picture()->accessibleDescription(), QStringLiteral("a.jpg, picture 1 of 4"));

        auto* description = find<QPlainTextEdit>(c.viewer, "textbox_record");
        auto* select = find<QPushButton>(c.viewer, "button_select");
        QCOMPARE(select->focusPolicy(), Qt::TabFocus);
        // The presses are played in this order on one viewer, and each expected counter depends on
        // the rows before it. A row added or moved changes what the following ones must say.
        const struct {
            QWidget* where;
            Qt::Key key;
            const char* counter;
        } presses[] = {
            {c.viewer, Qt::Key_Left, "1(4)"},   // "<<" is disabled at the first picture
            {c.viewer, Qt::Key_End, "4(4)"},
            {c.viewer, Qt::Key_Right, "4(4)"},  // ">>" is disabled at the last
            {select, Qt::Key_Left, "3(4)"},      // a focused button leaves the arrows stepping
            {description, Qt::Key_Left, "3(4)"}, // the description box keeps its cursor keys
            {description, Qt::Key_Home, "3(4)"},
            {description, Qt::Key_PageUp, "2(4)"},
            {description, Qt::Key_PageDown, "3(4)"},
            {c.viewer, Qt::Key_Home, "1(4)"},
        };
        for (const auto& press : presses) {
            QTest::keyClick(press.where, press.key);
            QCOMPARE(c.counter(), QString::fromLatin1(press.counter));
        }
        QCOMPARE(c.picture()->accessibleDescription(), QStringLiteral("a.jpg, picture 1 of 4"));
        // A row is announced short, the whole row being its description.
        const QModelIndex row = list->model()->index(0, 0);
        QCOMPARE(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("1, 01.05.2024, R"));
        QVERIFY(row.data(Qt::AccessibleDescriptionRole).toString().startsWith(QStringLiteral("1 01.05.2024 R ")));
        QTest::keyClick(description, Qt::Key_Escape);
        QTRY_VERIFY(c.viewer.isNull());
    }

    void a_step_button_disabled_under_the_focus_hands_it_to_the_other_data()
    {
        QTest::addColumn<QByteArray>("pressed");
        QTest::addColumn<QByteArray>("heir");
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("next to the last by Space") << QByteArray("button_next") << QByteArray("button_before") << Qt::Key_Space;
        QTest::newRow("back to the first by Space") << QByteArray("button_before") << QByteArray("button_next") << Qt::Key_Space;
        QTest::newRow("next to the last by Right") << QByteArray("button_next") << QByteArray("button_before") << Qt::Key_Right;
        QTest::newRow("back to the first by Left") << QByteArray("button_before") << QByteArray("button_next") << Qt::Key_Left;
    }
    void a_step_button_disabled_under_the_focus_hands_it_to_the_other()
    {
        QFETCH(QByteArray, pressed);
        QFETCH(QByteArray, heir);
        QFETCH(Qt::Key, key);
        viewer_case c;
        store_record(QStringLiteral("R"), QStringLiteral("01.05.2024"), {"a.jpg", "b.jpg", "c.jpg"});
        record_chooser* chooser = c.select();
        choose(chooser, QStringLiteral("R"));
        c.viewer->activateWindow();
        // QApplication::focusWidget() reports the focus in the active window, so the viewer has to
        // be active before the focus is set and checked.
        QTRY_COMPARE(QApplication::activeWindow(), c.viewer.data());
        // Two presses reach the end in either direction: forward 1, 2, 3, or after End 3, 2, 1.
        // The button has to survive the first press and be disabled by the second.
        const bool forward = pressed == "button_next";
        if (!forward)
            QTest::keyClick(c.viewer, Qt::Key_End);
        auto* button = find<QPushButton>(c.viewer, pressed.constData());
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
        QVERIFY(button->isEnabled());
        QTest::keyClick(button, key);
        QCOMPARE(c.counter(), QString::fromLatin1(forward ? "3(3)" : "1(3)"));
        QVERIFY(!button->isEnabled());
        // Without the handover Qt would move the focus on from a button that is disabled, possibly
        // into a text field where the next key would type.
        QCOMPARE(QApplication::focusWidget(), find<QPushButton>(c.viewer, heir.constData()));
        // The next key steps back the other way instead of landing in a field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
    }

    void down_from_the_search_then_down_chooses_the_first_row()
    {
        viewer_case c;
        store_record(QStringLiteral("First"), QStringLiteral("01.05.2024"), {"a.jpg"});
        store_record(QStringLiteral("Second"), QStringLiteral("02.05.2024"), {"b.jpg", "c.jpg"});
        record_chooser* chooser = c.select();
        auto* list = find<QListView>(chooser, "listbox_select");
        QTest::keyClick(find<QLineEdit>(chooser, "entry_select"), Qt::Key_Down);
        QCOMPARE(c.counter(), QStringLiteral("Images"));
        // The key pressed in the search makes row 0 current without choosing it. The first Down
        // inside the list therefore has to choose row 0, not move on to row 1, or the top record
        // would be skipped.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selectionModel()->selectedRows().value(0).row(), 0);
        QCOMPARE(find<QLabel>(c.viewer, "label_title_record")->text(), rows(chooser).value(0));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selectionModel()->selectedRows().value(0).row(), 1);
        QCOMPARE(find<QLabel>(c.viewer, "label_title_record")->text(), rows(chooser).value(1));
    }

    void info_tells_what_the_program_is()
    {
        work_dir dir;
        QWidget root;
        root.show();
        scripted_dialogs ask;
        QPointer<info_window> first = new info_window({&root, &ask});
        QCOMPARE(first->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(first->size(), QSize(610, 500));
        QCOMPARE(first->minimumSize(), first->maximumSize());
        const QSize screen = screen_size(first);
        QCOMPARE(first->pos(), centred_position(screen.width(), screen.height(), 610, 500));
        QVERIFY(root.isMinimized());
        QCOMPARE(find<QLabel>(first, "label_title")->text(), QStringLiteral("Kestrova"));
        QVERIFY(!find<QLabel>(first, "label_autor")->text().isEmpty());
        QVERIFY(!find<QLabel>(first, "label_law")->text().isEmpty());
        auto* about = find<QTextEdit>(first, "textbox_about");
        QCOMPARE(about->toPlainText().section(u'\n', 0, 0),
                 QStringLiteral(" The program allows you to group photos thematically, describe all together and save in "
                                "the database. The program may interest: tourists, anglers, etc. "));
        QVERIFY(!first->findChild<QPushButton*>());
        // The paddings give up only what the texts need of the 500 pixels, evenly: the closing
        // line ends at the window's bottom edge, or every padding is 20.
        QApplication::processEvents();
        auto* law = find<QLabel>(first, "label_law");
        const QMargins title_pads = find<QLabel>(first, "label_title")->contentsMargins();
        const int law_bottom = law->geometry().bottom() + 1;
        QCOMPARE(about->height(), 300);
        // Two outcomes are accepted because the height of the texts depends on the fonts: either
        // the paddings shrank and the last line ends at 500, or everything fits with the full
        // padding of 20.
        QVERIFY2(law_bottom == 500 || (law_bottom < 500 && title_pads.top() == 20), qPrintable(QString::number(law_bottom)));
        // The space given up is shared in whole pixels, so paddings may differ by one.
        for (const int pad : {title_pads.bottom(), law->contentsMargins().top(), law->contentsMargins().bottom()})
            QVERIFY(qAbs(pad - title_pads.top()) <= 1);

        about->setPlainText(QStringLiteral("typed over"));
        first->close();
        QTRY_VERIFY(first.isNull());
        // Unlike the viewer, the info window leaves the main window minimized when it closes.
        QVERIFY(root.isMinimized());
        info_window second({&root, &ask});
        // The box can be typed in, but the text is set anew for each window, so nothing typed into
        // the first one is carried over.
        QVERIFY(find<QTextEdit>(&second, "textbox_about")->toPlainText().startsWith(QStringLiteral(" The program")));
    }
};

// Creates the application object the widgets need and runs the private slots, calling a slot whose
// name ends in _data first to supply the rows of its test. The moc file is included below because
// the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(test_viewer)
#include "test_viewer.moc"
