/*
 * Checks how the program looks to its user: the contrast of colours, the focus ring drawn on real
 * widgets, and the size, place and contents of its dialogs. A dialog call blocks until the window
 * closes, so while_open plants a look at the window first; that callback runs inside the dialog's
 * own event loop, copies what it finds into local variables and lets Escape end the call. The
 * copied values are compared in the test itself once the call is over. One case covers
 * scripted_dialogs, which answers from queues filled by the test.
 */
#include "tests/testing/fixture.h"
#include "tests/testing/scripted_dialogs.h"
#include "ui/appearance.h"
#include "ui/centring.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStringListModel>
#include <QStyle>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace {

// Runs look_at on the modal window that call opens, then closes it with Escape.
void while_open(const std::function<void()>& call, const std::function<void(QWidget*)>& look_at)
{
    // A failed QVERIFY in a lambda leaves that lambda alone, so looked tells the check at the end
    // whether look_at was reached at all.
    bool looked = false;
    // Queued before call, which does not return while the window is open; the timer fires in the
    // event loop that the window runs.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        // The timer may fire before the window is shown, so this keeps handling events until it
        // is.
        QTRY_VERIFY(modal->isVisible());
        look_at(modal);
        looked = true;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    call();
    QVERIFY(looked);
}

// grab() renders the widget itself, so windows lying over it do not matter. The point lies on the
// top edge, away from the corners, and is taken from the image's own width, which on scaled
// screens differs from the widget's.
QColor pixel_at_top_middle(QWidget* widget)
{
    const QImage shot = widget->grab().toImage();
    return shot.pixelColor(shot.width() / 2, 0);
}

}  // namespace

class test_dialogs : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other cases, as the colours and widget sizes they measure depend on the
    // appearance in force.
    void initTestCase() { apply_dark_appearance(*qApp); }

    // The tests' stand-in for these dialogs names every answer a script gave that no box has
    // taken (and fails the test that leaves one so); a box takes the answer at the front.
    void the_script_names_the_answers_no_box_took()
    {
        scripted_dialogs ask;
        ask.answers = {true, false};
        ask.choices = {QStringLiteral("Keep")};
        ask.files = {QStringLiteral("a.jpg")};
        ask.file_choices = {{QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}};
        // The leftovers are listed by kind, in the order answers, choices, files, file_choices,
        // and a list of files counts as one answer.
        QCOMPARE(ask.unused_answers(),
                 (QStringList{"yes", "no", "choice \"Keep\"", "file \"a.jpg\"", "files \"b.jpg, c.jpg\""}));
        QVERIFY(ask.question(nullptr, QStringLiteral("T"), QStringLiteral("Sure?")));
        // choose gives the index of the scripted text among the options: Keep is second, so 1.
        QCOMPARE(ask.choose(nullptr, QStringLiteral("T"), QStringLiteral("Which?"), {QStringLiteral("Drop"), QStringLiteral("Keep")}), 1);
        QCOMPARE(ask.open_file(nullptr, QString(), QString(), QString()), QStringLiteral("a.jpg"));
        QCOMPARE(ask.unused_answers(), (QStringList{"no", "files \"b.jpg, c.jpg\""}));
        QCOMPARE(ask.open_files(nullptr, QString(), QString(), QString()), (QStringList{"b.jpg", "c.jpg"}));
        QVERIFY(!ask.question(nullptr, QStringLiteral("T"), QStringLiteral("Sure?")));
        QCOMPARE(ask.unused_answers(), QStringList());
    }

    void contrast_ratio_follows_wcag_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The ratio is (lighter + 0.05) / (darker + 0.05) of the relative luminances: 1.05 / 0.05
        // is 21, the largest there is.
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("black on white, either order") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("a colour on itself") << QColor(0x1f, 0x6a, 0xa5) << QColor(0x1f, 0x6a, 0xa5) << 1.0;
        // The luminance of #777 is about 0.184, and 1.05 / 0.234 gives 4.48.
        QTest::newRow("#777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        // Luminances of about 0.1332 and 0.0176 give 0.1832 / 0.0676, which is under the 3 to 1
        // that WCAG asks of parts of controls.
        QTest::newRow("the old mark, dark blue on dark grey") << QColor(0x1f, 0x6a, 0xa5) << QColor(0x24, 0x24, 0x24) << 2.71;
    }
    void contrast_ratio_follows_wcag()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(contrast_ratio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrast_ratio(a, b))));
    }

    void the_focus_ring_stands_out_on_every_background_data()
    {
        QTest::addColumn<QColor>("background");
        // What the program paints its controls and their surroundings with, hover colours
        // included: a focused control may be under the mouse.
        for (const char* name : {"#1f6aa5", "#144870", "#242424", "#222222", "#333333", "#343638", "#444444",
                                 "#565b5e", "#008000", "#ff0000"})
            QTest::newRow(name) << QColor(QString::fromLatin1(name));
    }
    void the_focus_ring_stands_out_on_every_background()
    {
        QFETCH(QColor, background);
        // One ring colour has to do for all of these backgrounds, so a new ring colour or a new
        // control colour must be tried against the whole list.
        QVERIFY(contrast_ratio(focus_ring_colour, background) >= least_focus_contrast);
    }

    void the_focus_ring_shows_for_the_keyboard_only_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"button", "entry", "text box", "list"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void the_focus_ring_shows_for_the_keyboard_only()
    {
        QFETCH(QString, kind);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        column->addWidget(before);
        QWidget* control = nullptr;
        // A view does not own its model, so the rows live in the function's scope and not in the
        // branch that uses them.
        QStringListModel rows({QStringLiteral("one"), QStringLiteral("two")});
        if (kind == QLatin1String("button")) {
            control = new QPushButton(QStringLiteral("Next"), &window);
        } else if (kind == QLatin1String("entry")) {
            control = new QLineEdit(QStringLiteral("a title"), &window);
        } else if (kind == QLatin1String("text box")) {
            control = new QTextEdit(QStringLiteral("a description"), &window);
        } else {
            auto* list = new QListView(&window);
            list->setModel(&rows);
            control = list;
        }
        column->addWidget(control);
        window.show();
        window.activateWindow();
        // Key focus goes to widgets of the active window; before that focusWidget() would not name
        // the control.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QColor unfocused = pixel_at_top_middle(control);

        // The reason given with the focus counts: it is the mouse here, so that the Tab key that
        // follows is the first keyboard step.
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control);
        QCOMPARE(pixel_at_top_middle(control), focus_ring_colour);
        // The ring takes no room of its own, so it moves nothing.
        const QSize with_ring = control->size();

        QTest::mouseClick(before, Qt::LeftButton);
        QVERIFY(pixel_at_top_middle(before) != focus_ring_colour);
        QCOMPARE(pixel_at_top_middle(control), unfocused);
        QCOMPARE(control->size(), with_ring);
        // A click on the control itself gives it the focus without the ring.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() / 2, control->height() / 2));
        QCOMPARE(QApplication::focusWidget(), control);
        // Compared with the ring's colour and not with unfocused, since a focused control under
        // the mouse may be painted differently.
        QVERIFY(pixel_at_top_middle(control) != focus_ring_colour);
        // A key brings it back on the control that has the focus.
        QTest::keyClick(control, Qt::Key_Shift);
        // Shift types nothing, and the focus has not moved, so the key press alone brings the
        // ring.
        QCOMPARE(pixel_at_top_middle(control), focus_ring_colour);
    }

    // Up to ten items stand in the box's text; more go into a list that scrolls, every one of
    // them there, named for a screen reader, on the screen whole.
    void an_information_list_shows_every_item_data()
    {
        QTest::addColumn<int>("items");
        QTest::newRow("ten, in the text") << 10;
        QTest::newRow("two hundred, in a list") << 200;
    }
    void an_information_list_shows_every_item()
    {
        QFETCH(int, items);
        QWidget parent;
        parent.resize(742, 610);
        parent.show();
        QStringList lines;
        for (int i = 1; i <= items; ++i)
            lines << QStringLiteral("IMG_%1.HEIC: HEIF with a codec this system lacks").arg(i);
        const QString text = QStringLiteral("%1 of %1 pictures could not be imported:").arg(items);
        standard_dialogs dialogs;
        QStringList shown;
        QString shown_text, reader_name;
        bool fits = false;
        while_open([&] { dialogs.information_list(&parent, QStringLiteral("Add image"), text, lines); },
                   [&](QWidget* box) {
                       // Which kind of window opens shows which form was chosen. If the long list
                       // came as a message box, shown would stay empty and the comparison below
                       // would fail.
                       if (auto* message = qobject_cast<QMessageBox*>(box)) {
                           shown_text = message->text();
                           return;
                       }
                       auto* list = box->findChild<QListWidget*>(QStringLiteral("list_information"));
                       QVERIFY(list);
                       for (int row = 0; row < list->count(); ++row)
                           shown << list->item(row)->text();
                       reader_name = list->accessibleName();
                       // frameGeometry counts the title bar and borders, and availableGeometry
                       // leaves out the space taken by panels, so the whole window has to lie on
                       // the usable part of the screen.
                       fits = box->screen()->availableGeometry().contains(box->frameGeometry());
                   });
        if (items <= 10) {
            QCOMPARE(shown_text, (QStringList{text} + lines).join(u'\n'));
            return;
        }
        QCOMPARE(shown, lines);
        QCOMPARE(reader_name, text);
        QVERIFY(fits);
    }

    void a_box_is_wide_enough_for_its_whole_title_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("question");
        QTest::newRow("short") << QStringLiteral("Insert status") << false;
        QTest::newRow("long information") << QStringLiteral("Removing the picture from the record") << false;
        QTest::newRow("long question") << QStringLiteral("Replacing the pictures of the chosen record") << true;
    }
    void a_box_is_wide_enough_for_its_whole_title()
    {
        QFETCH(QString, title);
        QFETCH(bool, question);
        work_dir dir;
        QWidget parent;
        parent.resize(742, 610);
        parent.show();
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        // The title's text, the window's icon and three buttons, each as wide as the bar is high.
        const int bar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // With a bar 24 pixels high this asks for 96 pixels beyond the text.
        const int least = QFontMetrics(bold).horizontalAdvance(title) + 4 * bar;
        standard_dialogs dialogs;
        int width = 0;
        QString shown_title;
        while_open(
            [&] {
                if (question)
                    dialogs.question(&parent, title, QStringLiteral("Are you sure?"));
                else
                    dialogs.information(&parent, title, QStringLiteral("Done."));
            },
            [&](QWidget* box) {
                QVERIFY(qobject_cast<QMessageBox*>(box));
                width = box->width();
                shown_title = box->windowTitle();
            });
        QCOMPARE(shown_title, title);
        QVERIFY2(width >= least, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(least)));
    }

    void the_file_dialog_shows_its_columns_centred_on_the_window_data()
    {
        QTest::addColumn<bool>("several");
        QTest::newRow("one file") << false;
        QTest::newRow("several files") << true;
    }
    void the_file_dialog_shows_its_columns_centred_on_the_window()
    {
        QFETCH(bool, several);
        work_dir dir;
        // The dialog remembers its column widths between runs, as the program keeps them in its
        // data folder; each case starts without them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QFile(dir.path(QStringLiteral("a picture with a rather long name of its own.jpg"))).open(QIODevice::WriteOnly);
        // A size in bytes and a long name of a type, wider than the dialog's own samples.
        QFile listing(dir.path(QStringLiteral("CMakeLists.txt")));
        QVERIFY(listing.open(QIODevice::WriteOnly));
        listing.write(QByteArray(900, 'x'));
        // Writes are buffered; closing brings all 900 bytes to the file before the dialog reads
        // its size.
        listing.close();
        QWidget parent;
        const QSize screen = screen_size(&parent);
        // A screen smaller than 742 x 610 gets a window cut down to fit, so the centring below
        // still has a window on the screen to refer to.
        resize_window(&parent, std::min(742, screen.width()), std::min(610, screen.height()));
        parent.show();
        standard_dialogs dialogs;
        QRect placed;
        QStringList hidden_columns;
        QStringList cut_columns;
        while_open(
            [&] {
                if (several)
                    dialogs.open_files(&parent, dir.path(), QStringLiteral("Select a file"), QStringLiteral("all files (*.*)"));
                else
                    dialogs.open_file(&parent, dir.path(), QStringLiteral("Select a file"), QStringLiteral("all files (*.*)"));
            },
                   [&](QWidget* dialog) {
                       QVERIFY(qobject_cast<QFileDialog*>(dialog));
                       QCOMPARE(qobject_cast<QFileDialog*>(dialog)->fileMode(),
                                several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
                       placed = dialog->geometry();
                       // treeView is the name QFileDialog gives its detailed view; it is there in
                       // Qt's own dialog, not in the system's, and is visible only in detail mode.
                       auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
                       QVERIFY(view && view->isVisible());
                       QHeaderView* header = view->header();
                       for (int i = 0; i < header->count(); ++i) {
                           // A column counts as hidden also when it is under 40 pixels wide or its
                           // right edge runs past the header, where the user would have to scroll.
                           const int right = header->sectionViewportPosition(i) + header->sectionSize(i);
                           if (header->isSectionHidden(i) || header->sectionSize(i) < 40 || right > header->width())
                               hidden_columns << header->model()->headerData(i, Qt::Horizontal).toString();
                       }
                       // Each file's size, type and date whole, not cut short.
                       QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) > 1);
                       // sizeHintForColumn is public in QAbstractItemView but protected in
                       // QTreeView, so it is called through the base class.
                       const QAbstractItemView* items = view;
                       const auto cut = [&] {
                           QStringList columns;
                           // Column 0, the name, is left out: a long name may be cut.
                           for (int i = 1; i < header->count(); ++i)
                               if (header->sectionSize(i) < items->sizeHintForColumn(i))
                                   columns << header->model()->headerData(i, Qt::Horizontal).toString();
                           return columns;
                       };
                       // The dialog's file model gathers its details in the background, so widths
                       // may settle late; a column is reported when it is still cut after the
                       // wait.
                       if (!QTest::qWaitFor([&] { return cut().isEmpty(); }))
                           cut_columns = cut();
                   });
        QVERIFY2(hidden_columns.isEmpty(), qPrintable(hidden_columns.join(u',')));
        QVERIFY2(cut_columns.isEmpty(), qPrintable(cut_columns.join(u',')));
        QVERIFY(QRect(QPoint(), screen).contains(placed));
        // Room for a long name beside the size, type and date, where the screen has it.
        if (screen.width() >= 1200)
            QVERIFY2(placed.width() >= 800, qPrintable(QString::number(placed.width())));
        // Centred on the window it was opened from, as far as the screen lets it be.
        const QPoint off = placed.center() - parent.frameGeometry().center();
        // A dialog that takes nine tenths of the screen or more in either direction may have to be
        // shifted to stay on it, so its centre is not checked. On 1280 x 800 the check applies
        // below 1152 by 720.
        if (placed.width() < screen.width() * 9 / 10 && placed.height() < screen.height() * 9 / 10) {
            // Halving odd sizes to whole pixels can put the centres a pixel apart in each
            // direction, which makes 2 in all.
            QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        }
    }
};

QTEST_MAIN(test_dialogs)
#include "test_dialogs.moc"
