/*
 * Drives the editor window as a person would: a test clicks, types and picks files, then compares
 * the form, the dialog log, the database and the images folder with what it expects. The tests
 * build a fresh case of their own, so no records or files pass from one to the next. Paths such as
 * images/ and data/kestrova.db are relative, so these checks hold only while the case's folder is
 * the current directory. Dialogs are scripted: answers are set before the click, and taking the
 * log also empties it, so a later comparison sees only what was asked since.
 */
#include "archive/picture_import.h"
#include "store/archive_store.h"
#include "tests/testing/bad_pictures.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"
#include "ui/picture_label.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QAbstractItemModelTester>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QPlainTextEdit>
#include <QWheelEvent>

namespace {

// Inserted records store their date as text in this day.month.year form, so the expected value is
// built the same way and compared as a string.
const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));

}  // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test: it fills the table for the slot of the same name without the suffix, which then runs once
// per row, so the two names must be changed together.
class test_editor : public QObject {
    Q_OBJECT
private slots:
    // Builds the window by hand instead of through editor_case, because the two records must be in
    // the store before the editor is constructed. Other tests store their records when the window
    // already exists and need a click to list them.
    void opens_with_its_form_empty_and_the_oldest_record_on_top()
    {
        // The order of these locals matters. The folder comes first, so it outlives everything
        // that reads from it, and the editor comes last, so it is destroyed before the main window
        // and the dialogs it was given pointers to.
        work_dir seed;
        store_record(QStringLiteral("A"), {QStringLiteral("a.jpg")});
        store_record(QStringLiteral("B"), {QStringLiteral("b.jpg")});
        QWidget root;
        root.show();
        scripted_dialogs ask;
        editor_window editor({&root, &ask});

        QCOMPARE(editor.windowTitle(), QStringLiteral("Kestrova"));
        QCOMPARE(editor.size(), QSize(742, 610));
        QCOMPARE(editor.minimumSize(), editor.maximumSize());
        // Opening the editor minimises the window it was given; close_restores_the_main_window
        // checks the way back.
        QVERIFY(root.isMinimized());
        auto* picture = settled(editor.findChild<picture_label*>(QStringLiteral("image_label_admin")));
        QCOMPARE(picture->size(), QSize(468, 317));
        QVERIFY(!picture->shows_placeholder());
        // The picture area is exactly the picture's box, and the description frame sits in
        // the middle of its row.
        QCOMPARE(editor.findChild<QWidget*>(QStringLiteral("frame_image_admin_img"))->size(), QSize(468, 317));
        auto* description = editor.findChild<QWidget*>(QStringLiteral("frame_textbox_admin"));
        const QRect row = static_cast<QGridLayout*>(editor.layout())->cellRect(2, 0);
        // One pixel of tolerance is needed because QRect::center works in whole pixels: an odd
        // height centred in an even one cannot hit the exact middle.
        QVERIFY(qAbs(description->geometry().center().y() - row.center().y()) <= 1);

        auto* list = editor.findChild<QListView*>(QStringLiteral("listbox_list_record_admin"));
        const auto* model = static_cast<const record_list_model*>(list->model());
        QCOMPARE(model->record_at(0).title, QStringLiteral("A"));
        // Exactly ten rows show.
        QCOMPARE(list->viewport()->height(), 10 * list->sizeHintForRow(0));
        QCOMPARE(editor.findChild<QLabel*>(QStringLiteral("label_number_image_admin"))->text(), QStringLiteral("Images"));
        // isHidden is true only for a widget hidden explicitly, while a failed isVisible could
        // also mean that the window around it is not shown. The entry is hidden but still in use:
        // other tests read the chosen record's date from it.
        QVERIFY(editor.findChild<QLineEdit*>(QStringLiteral("entry_date_admin"))->isHidden());

        // The widgets are looked up by object name, so these names are a contract with the window:
        // renaming one there makes findChild return null here.
        const std::pair<const char*, const char*> placeholders[] = {
            {"entry_title_admin", "Enter the title"},
            {"entry_search_admin", "Search by the title or date"},
            {"entry_images_admin", "Currently displayed photos"},
            {"entry_image_admin", "Currently displayed photo"},
            {"entry_date_admin", "Date"}};
        for (const auto& [name, placeholder] : placeholders) {
            auto* entry = editor.findChild<QLineEdit*>(QString::fromLatin1(name));
            QCOMPARE(entry->placeholderText(), QString::fromLatin1(placeholder));
            QVERIFY(entry->text().isEmpty());
        }
        // Two pairs of buttons have similar names. before_button and next_button move the picture
        // in focus within the record's order, while button_before_admin and button_next_admin only
        // step the view from picture to picture.
        const char* buttons[] = {"before_button", "next_button", "button_add_image_admin",
                                 "button_insert_record_admin", "button_update_image_admin",
                                 "button_list_records_admin", "button_remove_record_admin",
                                 "button_remove_image_admin", "button_clear_entry_admin",
                                 "button_close_window_admin"};
        for (const char* name : buttons)
            QCOMPARE(editor.findChild<QPushButton*>(QString::fromLatin1(name))->size(), QSize(100, 30));

        // Back and Next look enabled and do nothing until a row is chosen.
        auto* back = editor.findChild<QPushButton*>(QStringLiteral("button_before_admin"));
        auto* next = editor.findChild<QPushButton*>(QStringLiteral("button_next_admin"));
        QVERIFY(back->isEnabled() && next->isEnabled());
        back->click();
        next->click();
        QCOMPARE(editor.findChild<QLabel*>(QStringLiteral("label_number_image_admin"))->text(), QStringLiteral("Images"));
        QVERIFY(ask.asked.isEmpty());
    }

    // Follows two pictures from the file dialog to a stored record. The two lists run in opposite
    // directions: the inventory keeps the order of import, while the entry shows the newest path
    // first. Insert stores the inventory's order, so a.jpg comes before b.png in the record.
    void imports_then_inserts_in_the_order_imported()
    {
        editor_case c;
        const QString a = c.source(QStringLiteral("a.jpg"));
        const QString b = c.source(QStringLiteral("b.png"), {300, 900});
        c.import(a);
        c.import(b);
        // The log holds one line per dialog: a file dialog is written as "files:", then title,
        // folder and filters separated by bars. Later tests use a leading "?" for a question and a
        // plain "title|text" for a message.
        QCOMPARE(c.ask.take(), (QStringList{
            "files:Select a file|./images|all files (*.*);;jpeg files (*.jpg);;png files (*.png)",
            "files:Select a file|./images|all files (*.*);;jpeg files (*.jpg);;png files (*.png)"}));
        QCOMPARE(c.editor->inventory(), (QStringList{"./images/a.jpg", "./images/b.png"}));
        QCOMPARE(c.text("entry_images_admin"), QStringLiteral("./images/b.png, ./images/a.jpg"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/b.png"));
        // The picture is fitted into the 468 by 317 box with its proportions kept. Height is the
        // limit here: 300 * 317 / 900 = 105.67, cut down to 105.
        QCOMPARE(c.picture()->picture_size(), QSize(105, 317));
        QCOMPARE(images_folder_files(), (QStringList{"a.jpg", "b.png"}));
        // Only the display is scaled; the copy in the images folder keeps the full 300 by 900
        // pixels.
        QCOMPARE(QImage(QStringLiteral("images/b.png")).size(), QSize(300, 900));

        c.type("entry_title_admin", QStringLiteral("Trip"));
        c.describe(QStringLiteral("two lines\nof text"));
        c.click("button_insert_record_admin");
        QCOMPARE(c.ask.take(), QStringList{"Insert status|The record has been saved successfully."});
        const archive_record r = store::view().front();
        QCOMPARE(r.picture, QStringLiteral("./images/a.jpg, ./images/b.png"));
        QCOMPARE(r.date, today);
        QCOMPARE(r.content, QStringLiteral("two lines\nof text"));
        QVERIFY(c.editor->inventory().isEmpty());
        // The form stays; the list is refreshed newest first with the words in the search entry.
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("Trip"));
        // A refresh writes these words into the entry as real text, not as a placeholder. They
        // therefore count as search input until the entry is cleared, which
        // search_and_the_mouse_press_reset relies on.
        QCOMPARE(c.text("entry_search_admin"), QStringLiteral("Search by the title or date"));
        QCOMPARE(c.rows(), QStringList{"Trip"});

        // The first insert emptied the inventory but left the form as it was, so a second click
        // has a title and no pictures to store. This is what keeps a double click from saving the
        // record twice.
        c.click("button_insert_record_admin");
        QCOMPARE(c.ask.take(), QStringList{"Insert status|Clear and complete the fields"});
        // Now both the title and the inventory are empty, and the message is about the title, so
        // the title is checked first.
        c.entry("entry_title_admin")->clear();
        c.click("button_insert_record_admin");
        QCOMPARE(c.ask.take(), QStringList{"Insert status|Enter the title"});
        QCOMPARE(store::view().size(), std::size_t(1));
    }

    // Importing one file twice stores a single copy but lists its path twice, and the record keeps
    // both entries. The title is tested for being empty without trimming, so three spaces pass and
    // are stored unchanged.
    void the_same_file_twice_and_a_blank_title()
    {
        editor_case c;
        const QString a = c.source(QStringLiteral("a.jpg"));
        c.import(a);
        c.import(a);
        QCOMPARE(images_folder_files(), QStringList{"a.jpg"});
        c.type("entry_title_admin", QStringLiteral("   "));
        c.click("button_insert_record_admin");
        // The log also holds the two file dialogs, so only its last line is compared.
        QCOMPARE(c.ask.take().last(), QStringLiteral("Insert status|The record has been saved successfully."));
        QCOMPARE(store::view().front().picture, QStringLiteral("./images/a.jpg, ./images/a.jpg"));
        QCOMPARE(store::view().front().title, QStringLiteral("   "));
    }

    // An empty path plays the part of a cancelled file dialog. The record is stored after the
    // window was built, so its row shows that the list was read again although nothing was
    // imported.
    void a_cancelled_dialog_imports_nothing_but_refreshes()
    {
        editor_case c;
        store_record(QStringLiteral("A"), {QStringLiteral("a.jpg")});
        c.import(QString());
        QVERIFY(c.editor->inventory().isEmpty());
        QCOMPARE(c.rows(), QStringList{"A"});
        QCOMPARE(c.text("entry_search_admin"), QStringLiteral("Search by the title or date"));
    }

    // Clear empties what the form shows but not the inventory behind it. From then on the two
    // differ: after b.jpg is imported the entry names b.jpg alone, yet Insert stores a.jpg and
    // b.jpg, because it reads the inventory.
    void clear_keeps_inventory_and_resets_the_form()
    {
        editor_case c;
        c.import(c.source(QStringLiteral("a.jpg")));
        c.type("entry_title_admin", QStringLiteral("T"));
        c.click("button_clear_entry_admin");
        for (const char* name : {"entry_title_admin", "entry_images_admin", "entry_image_admin", "entry_search_admin"})
            QVERIFY2(c.text(name).isEmpty(), name);
        // "Images" is the counter's text when no picture is in focus. Unlike in a newly opened
        // window, the two step buttons are disabled after Clear.
        QCOMPARE(c.counter(), QStringLiteral("Images"));
        QVERIFY(!c.find<QPushButton>("button_before_admin")->isEnabled());
        QVERIFY(!c.find<QPushButton>("button_next_admin")->isEnabled());
        QCOMPARE(c.editor->inventory(), QStringList{"./images/a.jpg"});

        c.import(c.source(QStringLiteral("b.jpg")));
        QCOMPARE(c.text("entry_images_admin"), QStringLiteral("./images/b.jpg"));
        c.type("entry_title_admin", QStringLiteral("Both"));
        c.click("button_insert_record_admin");
        QCOMPARE(store::view().front().picture, QStringLiteral("./images/a.jpg, ./images/b.jpg"));
    }

    // Clear leaves the row selected, so choosing it again changes no selection. A handler tied to
    // selection changes alone would leave the form empty; the click and the Return key must fill
    // it by themselves.
    void the_selected_row_chosen_again_by_click_or_enter_fills_the_form()
    {
        editor_case c;
        store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.click("button_clear_entry_admin");
        QVERIFY(c.list()->selectionModel()->hasSelection());
        c.choose(QStringLiteral("R"));
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("R"));
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
        // A mouse press in the search entry resets the form as well, which gives the Return key
        // below an empty form to fill.
        QTest::mouseClick(c.entry("entry_search_admin"), Qt::LeftButton);
        QVERIFY(c.text("entry_title_admin").isEmpty());
        QTest::keyClick(c.list(), Qt::Key_Return);
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("R"));
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
    }

    // Choosing a row copies the record into the form, puts its title into the search entry and
    // shows the first of its pictures. Stepping then changes only the picture, its path and the
    // counter.
    void choosing_a_row_fills_the_form_and_steps_through_its_pictures()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("Sea"), {"a.jpg", "b.jpg", "c.jpg"}, QStringLiteral("12.05.2024"));
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Sea"));
        QCOMPARE(c.editor->selected_item_a()->id, id);
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("Sea"));
        QCOMPARE(c.find<QPlainTextEdit>("textbox_admin")->toPlainText(), QStringLiteral("about Sea"));
        QCOMPARE(c.text("entry_images_admin"), QStringLiteral("./images/a.jpg, ./images/b.jpg, ./images/c.jpg"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/a.jpg"));
        QCOMPARE(c.text("entry_search_admin"), QStringLiteral("Sea"));
        QCOMPARE(c.text("entry_date_admin"), QStringLiteral("12.05.2024"));
        // The counter reads as position, counted from one, with the number of pictures in
        // brackets.
        QCOMPARE(c.counter(), QStringLiteral("1(3)"));
        // A 4:3 picture limited by the height of 317 is 422.67 wide, cut down to 422.
        QCOMPARE(c.picture()->picture_size(), QSize(422, 317));
        // The editor shows its pictures fitted only: a double click or the wheel zooms nothing.
        QTest::mouseDClick(c.picture(), Qt::LeftButton, {}, QPoint(200, 150));
        // An angle delta of 120 is one notch of an ordinary mouse wheel. sendEvent delivers the
        // event before it returns, so the zoom state can be checked on the next line.
        QWheelEvent wheel(QPointF(200, 150), c.picture()->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.picture(), &wheel);
        QVERIFY(!c.picture()->zoomed());
        QVERIFY(!c.find<QPushButton>("button_before_admin")->isEnabled());
        QVERIFY(c.find<QPushButton>("button_next_admin")->isEnabled());

        // An unsaved title must survive a step, so stepping may not fill the whole form again from
        // the record.
        c.type("entry_title_admin", QStringLiteral("Sea, edited"));
        c.click("button_next_admin");
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/b.jpg"));
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("Sea, edited"));
        c.click("button_next_admin");
        QCOMPARE(c.counter(), QStringLiteral("3(3)"));
        QVERIFY(!c.find<QPushButton>("button_next_admin")->isEnabled());
        c.click("button_before_admin");
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));

        // A selection that empties changes nothing.
        c.list()->clearSelection();
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
        QVERIFY(c.ask.asked.isEmpty());
    }

    // Both directions are run with the mouse and with Space, as the two ways of pressing reach the
    // button through different events.
    void a_step_button_disabled_under_the_focus_hands_it_to_the_other_data()
    {
        QTest::addColumn<QByteArray>("pressed");
        QTest::addColumn<QByteArray>("heir");
        QTest::addColumn<bool>("by_mouse");
        QTest::newRow("Next to the last, clicked") << QByteArray("button_next_admin") << QByteArray("button_before_admin") << true;
        QTest::newRow("Back to the first, clicked") << QByteArray("button_before_admin") << QByteArray("button_next_admin") << true;
        QTest::newRow("Next to the last, Space") << QByteArray("button_next_admin") << QByteArray("button_before_admin") << false;
        QTest::newRow("Back to the first, Space") << QByteArray("button_before_admin") << QByteArray("button_next_admin") << false;
    }
    // When a focused widget is disabled, Qt hands the focus to the next one in the tab chain. The
    // editor must send it to the other step button instead, so that a person can keep stepping
    // with the keyboard at either end of the list.
    void a_step_button_disabled_under_the_focus_hands_it_to_the_other()
    {
        QFETCH(QByteArray, pressed);
        QFETCH(QByteArray, heir);
        QFETCH(bool, by_mouse);
        editor_case c;
        store_record(QStringLiteral("Sea"), {"a.jpg", "b.jpg", "c.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Sea"));
        c.editor->activateWindow();
        // Activation is reported by the window system some time after the request, so it is waited
        // for. Until the window is active the application has no focus widget to compare.
        QTRY_COMPARE(QApplication::activeWindow(), c.editor.data());
        const bool forward = pressed == "button_next_admin";
        // The Back rows need room to go back: two clicks on Next take the counter from 1(3) to
        // 3(3) before the presses under test.
        if (!forward) {
            c.click("button_next_admin");
            c.click("button_next_admin");
        }
        auto* button = c.find<QPushButton>(pressed.constData());
        button->setFocus(Qt::TabFocusReason);
        // The second press is the one that matters. Going forward, the counter runs 1, 2, 3, and
        // on reaching 3 Next is disabled while it holds the focus.
        for (int press = 0; press < 2; ++press) {
            if (by_mouse)
                QTest::mouseClick(button, Qt::LeftButton);
            else
                QTest::keyClick(button, Qt::Key_Space);
        }
        QCOMPARE(c.counter(), QString::fromLatin1(forward ? "3(3)" : "1(3)"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(QApplication::focusWidget(), c.find<QPushButton>(heir.constData()));
        // A key typed next neither runs a search nor resets the counter; Space steps back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        QCOMPARE(c.text("entry_search_admin"), QStringLiteral("Sea"));
        QCOMPARE(c.counter(), QString::fromLatin1(forward ? "3(3)" : "1(3)"));
        // Space goes to whichever button inherited the focus. From 3(3) Back leads to 2(3) and
        // from 1(3) Next leads to 2(3), so one expected value serves both directions.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
    }

    // "current" is the row the keyboard cursor stands on, "selected" tells whether it is also
    // selected, and "chosen" is the row expected after the key. With nothing selected the key
    // takes the current row itself; otherwise it moves by one as usual.
    void an_arrow_in_a_list_without_a_selection_chooses_the_current_row_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("chosen");
        QTest::newRow("Down on the first row, none selected") << Qt::Key_Down << 0 << false << 0;
        QTest::newRow("Up on the third row, none selected") << Qt::Key_Up << 2 << false << 2;
        QTest::newRow("Down on a selected row moves on") << Qt::Key_Down << 0 << true << 1;
        QTest::newRow("Up on a selected row moves on") << Qt::Key_Up << 2 << true << 1;
    }
    // A current row need not be selected. Plain list navigation would go from row 0 to row 1 on
    // Down and pass over the first record, so the editor must first choose the row the cursor is
    // on.
    void an_arrow_in_a_list_without_a_selection_chooses_the_current_row()
    {
        QFETCH(Qt::Key, key);
        QFETCH(int, current);
        QFETCH(bool, selected);
        QFETCH(int, chosen);
        editor_case c;
        for (const char* title : {"A", "B", "C"})
            store_record(QString::fromLatin1(title), {"a.jpg"});
        c.click("button_list_records_admin");
        // Expected titles are taken from the list as shown, so the test does not depend on the
        // order of listing.
        const QStringList rows = c.rows();
        QCOMPARE(rows.size(), 3);
        const QModelIndex row = c.list()->model()->index(current, 0);
        c.list()->setFocus(Qt::TabFocusReason);
        // NoUpdate moves the cursor and leaves the selection empty, which is the state under test;
        // ClearAndSelect sets both.
        c.list()->selectionModel()->setCurrentIndex(row, selected ? QItemSelectionModel::ClearAndSelect
                                                                  : QItemSelectionModel::NoUpdate);
        QTest::keyClick(c.list(), key);
        QCOMPARE(c.list()->currentIndex().row(), chosen);
        // value(0) gives an invalid index, whose row is -1, when nothing is selected. The
        // comparison then fails in the normal way instead of reading past the end of an empty
        // list.
        QCOMPARE(c.list()->selectionModel()->selectedRows().value(0).row(), chosen);
        QCOMPARE(c.text("entry_title_admin"), rows[chosen]);
    }

    // The record is inserted straight into the store, with paths that have no files behind them.
    // Loading a picture may fail, but the form, the date and the counter must still follow the
    // record: the 2 in 1(2) counts the paths in the text, not the files found.
    void a_picture_that_cannot_be_shown_still_fills_the_form()
    {
        editor_case c;
        store::insert(QStringLiteral("03.06.2025"), QStringLiteral("Lost"), QString(),
                      QStringLiteral("./images/gone.jpg, ./images/also-gone.jpg"));
        c.click("button_list_records_admin");
        // The argument is the descriptor to capture: 2 is standard error and 1 standard output.
        // The object must exist before the click that prints.
        captured_output err(2);
        c.choose(QStringLiteral("Lost"));
        QVERIFY(c.picture()->shows_placeholder());
        QVERIFY(c.picture()->text().contains(QStringLiteral("gone.jpg")));
        QVERIFY(err.text().contains(QStringLiteral("gone.jpg")));
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
        QCOMPARE(c.text("entry_date_admin"), QStringLiteral("03.06.2025"));
        c.click("button_next_admin");
        QCOMPARE(c.counter(), QStringLiteral("2(2)"));
    }

    // Clear empties the form but does not forget the chosen record, so Update still writes to R.
    // It writes what the form holds now: the new title, an empty description and only the picture
    // imported since. The date stays that of the record.
    void update_goes_to_the_chosen_record_even_after_a_reset()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"r.jpg"}, QStringLiteral("05.11.2024"));
        store_record(QStringLiteral("Other"), {"o.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.click("button_clear_entry_admin");
        c.type("entry_title_admin", QStringLiteral("R renamed"));
        c.import(c.source(QStringLiteral("n.jpg")));
        c.click("button_update_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Update status|The record has been argued"));
        const archive_record r = stored(id);
        QCOMPARE(r.title, QStringLiteral("R renamed"));
        QCOMPARE(r.content, QString());
        QCOMPARE(r.picture, QStringLiteral("./images/n.jpg"));
        QCOMPARE(r.date, QStringLiteral("05.11.2024"));
        QVERIFY(c.editor->inventory().isEmpty());
        // The record held in memory must follow the write, or later actions on it would work with
        // the old picture list.
        QCOMPARE(c.editor->selected_item_a()->picture, QStringLiteral("./images/n.jpg"));
        // Other was stored directly after R and so has the next id; this shows that the update
        // touched one row only.
        QCOMPARE(stored(id + 1).title, QStringLiteral("Other"));
    }

    // An import while a record is chosen puts the new path in front of the paths already in the
    // entry. Update stores that whole text, whereas Insert would store the inventory, which holds
    // only n.jpg here.
    void adding_a_picture_to_a_record_puts_it_first()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"r1.jpg", "r2.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.import(c.source(QStringLiteral("n.jpg")));
        c.click("button_update_image_admin");
        QCOMPARE(stored(id).picture, QStringLiteral("./images/n.jpg, ./images/r1.jpg, ./images/r2.jpg"));
        QCOMPARE(stored(id).date, QStringLiteral("01.05.2024"));
    }

    void update_guards_and_a_record_gone_meanwhile()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"r.jpg"});
        // With a title but no picture paths the form counts as incomplete, and Update stops before
        // it needs a chosen record.
        c.type("entry_title_admin", QStringLiteral("T"));
        c.click("button_update_image_admin");
        QCOMPARE(c.ask.take(), QStringList{"Update status|Fill out the fields"});

        // Nothing chosen yet: reported as an error of the handler, nothing written, no box.
        c.entry("entry_image_admin")->setText(QStringLiteral("./images/r.jpg"));
        {
            captured_output err(2);
            c.click("button_update_image_admin");
            // An error inside a handler is printed as the program's name, the handler's name and
            // the reason. Only the start is compared, so the wording of the reason may change.
            QVERIFY(err.text().startsWith(QStringLiteral("kestrova: update_record: ")));
        }
        QVERIFY(c.ask.asked.isEmpty());
        QCOMPARE(stored(id).title, QStringLiteral("R"));

        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        // The result is the number of rows deleted. The row goes behind the editor's back, so the
        // chosen record exists only in memory when Update is clicked.
        QCOMPARE(store::delete_record(id), 1);
        c.click("button_update_image_admin");
        QCOMPARE(c.ask.take(), QStringList{"Update status|The record no longer exists."});
        QVERIFY(store::view().empty());
    }

    // Goes through the outcomes of a deletion in turn: nothing chosen, refused, confirmed, and
    // confirmed again for a record already gone. Deleting a record leaves its picture files in the
    // images folder and its text in the form.
    void delete_asks_first_and_keeps_the_pictures()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"r.jpg"});
        c.click("button_remove_record_admin");
        QCOMPARE(c.ask.take(), QStringList{"Delete status.|Choose a record."});

        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        // The answers are used by the questions that follow, so they have to be set before the
        // click.
        c.ask.answers = {false};
        c.click("button_remove_record_admin");
        QCOMPARE(c.ask.take(), (QStringList{"?Delete status.|Are you sure?", "Delete status.|Cansel."}));
        QCOMPARE(stored(id).id, id);
        // Choosing the row had put "R" into this entry; the refresh words are back, so even a
        // refused deletion lists the records anew.
        QCOMPARE(c.text("entry_search_admin"), QStringLiteral("Search by the title or date"));

        c.ask.answers = {true};
        c.click("button_remove_record_admin");
        QCOMPARE(c.ask.take(), (QStringList{"?Delete status.|Are you sure?", "Delete status.|Record removed successfully."}));
        QVERIFY(store::view().empty());
        QCOMPARE(images_folder_files(), QStringList{"r.jpg"});
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("R"));

        // The deleted record is still the chosen one, so the question is asked again, and only the
        // deletion finds that there is no row.
        c.ask.answers = {true};
        c.click("button_remove_record_admin");
        QCOMPARE(c.ask.take(), (QStringList{"?Delete status.|Are you sure?", "Delete status.|The record no longer exists."}));
    }

    // The list's model keeps Qt's model rules (rows, indexes, resets and the signals around
    // them) through every change a person makes and one another program makes.
    void the_record_list_keeps_the_model_rules_through_every_change()
    {
        editor_case c;
        // The tester listens to the model's signals and checks it after every change. In QtTest
        // mode a broken rule fails the running test, so the steps below need no checks of their
        // own for it.
        QAbstractItemModelTester tester(c.list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        store_record(QStringLiteral("Sea"), {"s.jpg"}, QStringLiteral("12.05.2024"));
        store_record(QStringLiteral("Hills"), {"h.jpg"});
        // Listed newest first; a search lists what it finds oldest first.
        c.click("button_list_records_admin");
        QCOMPARE(c.rows(), (QStringList{"Hills", "Sea"}));

        c.import(c.source(QStringLiteral("t.jpg")));
        c.type("entry_title_admin", QStringLiteral("Trip"));
        c.click("button_insert_record_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Insert status|The record has been saved successfully."));
        QCOMPARE(c.rows(), (QStringList{"Trip", "Hills", "Sea"}));

        c.choose(QStringLiteral("Hills"));
        c.type("entry_title_admin", QStringLiteral("Hills at dusk"));
        c.click("button_update_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Update status|The record has been argued"));
        QCOMPARE(c.rows(), (QStringList{"Trip", "Hills at dusk", "Sea"}));

        // The search ignores case: "hill" finds "Hills at dusk".
        c.type("entry_search_admin", QStringLiteral("hill"));
        QCOMPARE(c.rows(), QStringList{"Hills at dusk"});
        c.type("entry_search_admin", QStringLiteral("nothing like it"));
        QCOMPARE(c.rows(), QStringList());
        // Clearing the entry from code sends no key event, and the search runs on a key release.
        // Backspace in the empty entry supplies one, and an empty search lists every record,
        // oldest first.
        c.entry("entry_search_admin")->clear();
        QTest::keyClick(c.entry("entry_search_admin"), Qt::Key_Backspace);
        QCOMPARE(c.rows(), (QStringList{"Sea", "Hills at dusk", "Trip"}));

        c.choose(QStringLiteral("Sea"));
        c.ask.answers = {true};
        c.click("button_remove_record_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Delete status.|Record removed successfully."));
        QCOMPARE(c.rows(), (QStringList{"Trip", "Hills at dusk"}));

        // Another program adds a record and renames one; the next listing reads them.
        {
            // A second connection stands for the other program. The block closes it before the
            // editor reads the database again.
            SQLite::Database other("data/kestrova.db", SQLite::OPEN_READWRITE);
            other.exec("INSERT INTO archive VALUES (NULL, '01.01.2026', 'From elsewhere', '', './images/h.jpg')");
            other.exec("UPDATE archive SET title='Trip home' WHERE title='Trip'");
        }
        c.click("button_list_records_admin");
        QCOMPARE(c.rows(), (QStringList{"From elsewhere", "Trip home", "Hills at dusk"}));
        c.choose(QStringLiteral("From elsewhere"));
        QCOMPARE(c.text("entry_title_admin"), QStringLiteral("From elsewhere"));
    }

    // A move works on the picture in focus and saves the new order at once through the same update
    // as the button, hence two messages per move. The position is found from the picture's path,
    // while stepping goes by the counter, and after a move the two may differ.
    void moves_store_the_new_order_and_print_it()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg", "c.jpg"});
        c.click("before_button");
        QCOMPARE(c.ask.take(), QStringList{"Replacing the order of pictures.|Select the record on the list."});

        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.click("button_next_admin");
        {
            captured_output out(1);
            // From a, b, c with b in focus, a move to the left gives b, a, c. The new order is
            // also printed as one line on standard output.
            c.click("before_button");
            QCOMPARE(out.text(), QStringLiteral("./images/b.jpg, ./images/a.jpg, ./images/c.jpg\n"));
        }
        QCOMPARE(c.ask.take(), (QStringList{"Replacing the order of pictures.|Move to the left.",
                                            "Update status|The record has been argued"}));
        QCOMPARE(stored(id).picture, QStringLiteral("./images/b.jpg, ./images/a.jpg, ./images/c.jpg"));
        // b.jpg is now first in the list, but the counter still says 2: a move does not renumber
        // the view.
        QCOMPARE(c.counter(), QStringLiteral("2(3)"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/b.jpg"));

        // Refused although the counter shows 2(3), because b.jpg itself already stands first.
        c.click("before_button");
        QCOMPARE(c.ask.take(), QStringList{"Replacing the order of pictures.|The first element of the list."});

        // The step goes on from the counter, from 2 to 3, and shows c.jpg. Counting from the place
        // of b.jpg would have shown a.jpg.
        c.click("button_next_admin");
        QCOMPARE(c.counter(), QStringLiteral("3(3)"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/c.jpg"));
        c.click("next_button");
        QCOMPARE(c.ask.take(), QStringList{"Replacing the order of pictures.|The last element of the list."});
        c.click("button_before_admin");
        c.click("button_before_admin");
        QCOMPARE(c.counter(), QStringLiteral("1(3)"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/b.jpg"));
        c.click("next_button");
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.jpg, ./images/b.jpg, ./images/c.jpg"));
        c.ask.take();

        // With the title emptied the order changes in the form only.
        c.entry("entry_title_admin")->clear();
        c.click("next_button");
        QCOMPARE(c.ask.take(), (QStringList{"Replacing the order of pictures.|Move to the right.",
                                            "Update status|Fill out the fields"}));
        QCOMPARE(c.text("entry_images_admin"), QStringLiteral("./images/a.jpg, ./images/c.jpg, ./images/b.jpg"));
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.jpg, ./images/b.jpg, ./images/c.jpg"));

        // After Clear there is no picture in focus: nothing happens.
        c.click("button_clear_entry_admin");
        c.click("before_button");
        QVERIFY(c.ask.asked.isEmpty());
    }

    // A single picture is both the first and the last, so both moves are refused. Removal is
    // refused as well, without asking, which keeps a record from ending up with no pictures.
    void one_picture_is_never_moved_or_removed()
    {
        editor_case c;
        store_record(QStringLiteral("R"), {"a.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.click("before_button");
        c.click("next_button");
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take(), (QStringList{"Replacing the order of pictures.|The first element of the list.",
                                            "Replacing the order of pictures.|The last element of the list.",
                                            "Remove the picture.|Cancel. The list contains one picture."}));
        QCOMPARE(images_folder_files(), QStringList{"a.jpg"});
    }

    // "chosen" and "other" are the picture names of two records, and the first picture of "chosen"
    // is removed. "file_kept" tells whether a.jpg must still be on disk afterwards.
    void removal_deletes_a_file_only_when_no_other_entry_lists_it_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QStringList>("left");      // the chosen record afterwards
        QTest::addColumn<bool>("file_kept");
        QTest::newRow("unique") << QStringList{"a.jpg", "b.jpg"} << QStringList{"c.jpg"}
                                << QStringList{"b.jpg"} << false;
        QTest::newRow("shared with another record") << QStringList{"a.jpg", "b.jpg"} << QStringList{"a.jpg"}
                                                    << QStringList{"b.jpg"} << true;
        // Only the first of the two entries goes, and the one left behind still needs the file.
        QTest::newRow("twice in the record") << QStringList{"a.jpg", "b.jpg", "a.jpg"} << QStringList{"c.jpg"}
                                             << QStringList{"b.jpg", "a.jpg"} << true;
        // a.jpg is also part of the text a.jpg.png. Such a match counts as a use, so in doubt the
        // file stays: a spare file costs less than a lost picture.
        QTest::newRow("inside a longer name") << QStringList{"a.jpg", "b.jpg"} << QStringList{"a.jpg.png"}
                                              << QStringList{"b.jpg"} << true;
    }
    void removal_deletes_a_file_only_when_no_other_entry_lists_it()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, other);
        QFETCH(QStringList, left);
        QFETCH(bool, file_kept);
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), chosen);
        store_record(QStringLiteral("Other"), other);
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        // Removal writes the whole form to the record, not just the picture list, so an unsaved
        // description is stored along with it.
        c.describe(QStringLiteral("edited description"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take(), (QStringList{"?Remove the picture.|Are you sure?", "Remove the picture.|Picture removed successfully."}));
        QStringList paths;
        for (const QString& name : left)
            paths << QStringLiteral("./images/") + name;
        QCOMPARE(stored(id).picture, stored_picture_text(paths));
        QCOMPARE(stored(id).content, QStringLiteral("edited description"));
        QCOMPARE(c.text("entry_images_admin"), stored_picture_text(paths));
        QCOMPARE(QFileInfo::exists(QStringLiteral("images/a.jpg")), file_kept);
        // The removed picture stays on screen with its counter and path.
        QCOMPARE(c.counter(), QStringLiteral("1(%1)").arg(chosen.size()));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/a.jpg"));
    }

    // Checks first the cases where removal must stop, then how stepping behaves when the list has
    // become shorter than the step buttons assumed.
    void removal_guards_and_stepping_in_the_shortened_list()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg", "c.jpg"});
        c.click("button_remove_image_admin");
        QVERIFY(c.ask.asked.isEmpty());

        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.click("button_next_admin");
        c.ask.answers = {false};
        c.click("button_remove_image_admin");
        // A refusal ends the matter without a second message, unlike a refused deletion of a
        // record.
        QCOMPARE(c.ask.take(), QStringList{"?Remove the picture.|Are you sure?"});
        QCOMPARE(images_folder_files(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));

        // An empty title stops the removal before the question, since the record could not be
        // written back without one.
        c.entry("entry_title_admin")->clear();
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take(), QStringList{"Remove the picture.|Choose a picture."});
        c.type("entry_title_admin", QStringLiteral("R"));

        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        c.ask.take();
        // Next still holds target 3, one past the shortened list: the step shows the last picture.
        c.click("button_next_admin");
        QCOMPARE(c.counter(), QStringLiteral("2(2)"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/c.jpg"));
        // From here the buttons have caught up with the list of two, a.jpg and c.jpg: Back leads
        // to 1 and Next to 2, with no step past the end.
        c.click("button_before_admin");
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/a.jpg"));
        c.click("button_next_admin");
        QCOMPARE(c.counter(), QStringLiteral("2(2)"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/c.jpg"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        c.ask.take();
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.jpg"));
        QCOMPARE(images_folder_files(), QStringList{"a.jpg"});
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take(), QStringList{"Remove the picture.|Cancel. The list contains one picture."});

        // Update after a removal stores the shortened text.
        c.click("button_update_image_admin");
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.jpg"));
    }

    // The rows are the ways in which a stored path may fail to name a file in the images folder.
    void removal_never_loses_or_reaches_outside_the_archive_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file already missing") << "missing";
        QTest::newRow("path leading out") << "outside";
        QTest::newRow("absolute path") << "absolute";
        QTest::newRow("link out of images") << "link";
    }
    // The path to remove comes from the record's text, which may hold anything. In all these cases
    // the entry must leave the record and the removal must be reported as done, but no file
    // outside the images folder may be deleted.
    void removal_never_loses_or_reaches_outside_the_archive()
    {
        QFETCH(QString, kind);
        editor_case c;
        // This file lies beside the images folder and is what three of the four paths lead to. It
        // must still be there at the end.
        write_test_picture(QStringLiteral("notes.jpg"), {10, 10});
        QString path;
        if (kind == "missing") {
            path = QStringLiteral("./images/gone.jpg");
        } else if (kind == "outside") {
            // Begins with ./images/ but resolves to notes.jpg one level up, so comparing only the
            // beginning of the path would not be enough.
            path = QStringLiteral("./images/../notes.jpg");
        } else if (kind == "absolute") {
            path = c.dir.path(QStringLiteral("notes.jpg"));
        } else {
            // The path lies inside images, yet the file it leads to does not. The check at the end
            // is on the target of the link.
            QVERIFY(QFile::link(c.dir.path(QStringLiteral("notes.jpg")), QStringLiteral("images/link.jpg")));
            path = QStringLiteral("./images/link.jpg");
        }
        write_test_picture(QStringLiteral("images/keep.jpg"), {10, 10});
        const auto id = store_record(QStringLiteral("R"), {"keep.jpg"});
        // store_record takes plain picture names, so the unusual path is put in front of keep.jpg
        // by an update. A second picture is needed, as the last one cannot be removed.
        store::update(id, QStringLiteral("01.05.2024"), QStringLiteral("R"), QString(),
                      path + QStringLiteral(", ./images/keep.jpg"));
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Remove the picture.|Picture removed successfully."));
        QCOMPARE(stored(id).picture, QStringLiteral("./images/keep.jpg"));
        QVERIFY(QFileInfo::exists(QStringLiteral("notes.jpg")));
        QVERIFY(QFileInfo::exists(QStringLiteral("images/keep.jpg")));
    }

    // The record must be written before the file is deleted. With the database locked the write
    // fails, and a file deleted earlier would leave the record pointing at nothing.
    void a_failed_write_deletes_nothing()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        // The lock is taken only after the row was chosen, so that the one thing to fail is the
        // write made by the removal.
        SQLite::Database other("data/kestrova.db", SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        c.ask.answers = {true};
        captured_output err(2);
        c.click("button_remove_image_admin");
        // The lock has to go before the record is read again below.
        other.exec("ROLLBACK");
        QVERIFY(err.text().startsWith(QStringLiteral("kestrova: remove_image: ")));
        QCOMPARE(c.ask.take(), QStringList{"?Remove the picture.|Are you sure?"});
        QVERIFY(QFileInfo::exists(QStringLiteral("images/a.jpg")));
        QCOMPARE(stored(id).picture, QStringLiteral("./images/a.jpg, ./images/b.jpg"));
    }

    // A failed insert must cost the person nothing: the title and the inventory stay, so the same
    // click succeeds once the lock is gone.
    void a_locked_database_fails_insert_and_keeps_the_form()
    {
        editor_case c;
        c.import(c.source(QStringLiteral("a.jpg")));
        c.type("entry_title_admin", QStringLiteral("Kept"));
        {
            SQLite::Database other("data/kestrova.db", SQLite::OPEN_READWRITE);
            // IMMEDIATE takes the write lock at once instead of at the first write, so the insert
            // is sure to meet it.
            other.exec("BEGIN IMMEDIATE");
            captured_output err(2);
            c.click("button_insert_record_admin");
            QVERIFY(err.text().contains(QStringLiteral("insert_record")));
            other.exec("ROLLBACK");
        }
        // Insert tells the person in a box as well as printing the error, and the reason from the
        // database is part of the message.
        QCOMPARE(c.ask.take(), (QStringList{"files:Select a file|./images|all files (*.*);;jpeg files (*.jpg);;png files (*.png)",
                                            "Insert status|The archive cannot be written: database is locked. Nothing was written."}));
        QCOMPARE(c.editor->inventory(), QStringList{"./images/a.jpg"});
        c.click("button_insert_record_admin");
        QCOMPARE(c.ask.take(), QStringList{"Insert status|The record has been saved successfully."});
        QCOMPARE(store::view().front().title, QStringLiteral("Kept"));
    }

    // A name already taken in the images folder leads to one of two results: with the same content
    // the stored file is used again, with different content the new picture gets a numbered name.
    // The bytes of the first picture are compared before and after to show that it was not written
    // over.
    void import_never_overwrites_or_splits_a_picture()
    {
        editor_case c;
        QDir().mkpath(QStringLiteral("src/other"));
        const QString first = c.source(QStringLiteral("beach.jpg"), {640, 480}, Qt::blue);
        // Same file name and size as the first, but another colour, so only the content tells the
        // two apart.
        const QString clash = c.source(QStringLiteral("other/beach.jpg"), {640, 480}, Qt::red);
        c.import(first);
        QFile stored_file(QStringLiteral("images/beach.jpg"));
        QVERIFY(stored_file.open(QIODevice::ReadOnly));
        const QByteArray original = stored_file.readAll();
        stored_file.close();

        c.import(clash);
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/beach_1.jpg"));
        c.import(first);  // identical content: the stored file serves again
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/beach.jpg"));
        // A file already in the images folder is used where it is; a further copy under a new
        // number would be a mistake.
        c.import(c.dir.path(QStringLiteral("images/beach_1.jpg")));  // chosen from the archive itself
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/beach_1.jpg"));
        QVERIFY(stored_file.open(QIODevice::ReadOnly));
        QCOMPARE(stored_file.readAll(), original);
        stored_file.close();

        // Paths in a record are joined with a comma and a space, so this name would fall apart
        // into two entries when read back. The stored name therefore must not contain that
        // separator.
        c.import(c.source(QStringLiteral("sea, sun.jpg")));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/sea_sun.jpg"));
        // The inventory has one entry per import, five in all, although only three files were
        // stored.
        QCOMPARE(c.editor->inventory(), (QStringList{"./images/beach.jpg", "./images/beach_1.jpg", "./images/beach.jpg",
                                                     "./images/beach_1.jpg", "./images/sea_sun.jpg"}));
        QCOMPARE(images_folder_files(), (QStringList{"beach.jpg", "beach_1.jpg", "sea_sun.jpg"}));
        QVERIFY(c.ask.take().size() == 5);
    }

    // The failures differ in where they arise: in reading the chosen file, in its claimed size or
    // in writing the copy.
    void a_failed_import_leaves_nothing_behind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("truncated jpeg, saved as gif") << "gif";
        QTest::newRow("zero bytes") << "zero";
        QTest::newRow("text named .jpg") << "text";
        // Such a picture would take 10 GB in memory at four bytes a pixel (50000 * 50000 * 4), so
        // it must be turned down and not decoded.
        QTest::newRow("png claiming 50000x50000") << "huge";
        QTest::newRow("unwritable folder") << "readonly";
    }
    // A failed import must leave no file, no inventory entry and no change in the form, and must
    // not refresh the list. The error is printed under the handler's name.
    void a_failed_import_leaves_nothing_behind()
    {
        QFETCH(QString, kind);
        editor_case c;
        const bad_picture_files bad = write_bad_pictures(c.dir.path(QStringLiteral("src")));
        // The last choice is only a default: for "gif" and "readonly" the path is replaced just
        // below.
        QString chosen = kind == "zero" ? bad.zero_bytes : kind == "text" ? bad.text_as_jpeg : bad.huge_png_header;
        if (kind == "gif")
            chosen = bad.animated_gif;  // Qt reads GIF but cannot write it
        if (kind == "readonly") {
            // Root is not held back by folder permissions, so the import would succeed and the row
            // would prove nothing.
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders");
            chosen = c.source(QStringLiteral("fine.jpg"));
            QFile::setPermissions(QStringLiteral("images"), QFile::ReadOwner | QFile::ExeOwner);
        }
        // Marker texts: an import that got as far as the form would put a path in the first entry,
        // and a refresh would overwrite the second.
        c.entry("entry_images_admin")->setText(QStringLiteral("typed"));
        c.entry("entry_search_admin")->setText(QStringLiteral("search text"));
        captured_output err(2);
        c.import(chosen);
        // The folder is made writable again before the checks, because a failing check returns
        // from the test at once and would leave a folder that cannot be emptied.
        QFile::setPermissions(QStringLiteral("images"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(err.text().startsWith(QStringLiteral("kestrova: add_image: ")));
        QVERIFY(c.editor->inventory().isEmpty());
        QCOMPARE(c.text("entry_images_admin"), QStringLiteral("typed"));
        QCOMPARE(c.text("entry_search_admin"), QStringLiteral("search text"));  // no refresh
        QCOMPARE(images_folder_files(), QStringList());
    }

    // Counterpart to the failing rows above: these files are unusual or damaged, but a picture can
    // still be read from them.
    void bad_pictures_that_decode_are_imported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("cmyk jpeg") << "cmyk";
        QTest::newRow("16-bit png") << "deep";
        QTest::newRow("truncated jpeg") << "truncated";
    }
    void bad_pictures_that_decode_are_imported()
    {
        QFETCH(QString, kind);
        editor_case c;
        const bad_picture_files bad = write_bad_pictures(c.dir.path(QStringLiteral("src")));
        const QString chosen = kind == "cmyk" ? bad.cmyk_jpeg : kind == "deep" ? bad.png_16_bit : bad.truncated_jpeg;
        c.import(chosen);
        QCOMPARE(c.editor->inventory().size(), 1);
        QVERIFY(!c.picture()->shows_placeholder());
        // Loads the stored file again, so the copy must be a readable picture and not merely be
        // shown on screen.
        QVERIFY(!QImage(c.editor->inventory().front()).isNull());
    }

    // A search runs on a key release in the entry, whatever the key, and resets the counter. A
    // mouse press empties the form and the entry but runs no search, so the rows stay as they
    // were. Neither makes the editor forget the chosen record.
    void search_and_the_mouse_press_reset()
    {
        editor_case c;
        store_record(QStringLiteral("Moon"), {"a.jpg", "b.jpg"});
        store_record(QStringLiteral("Sea"), {"c.jpg"});
        store_record(QStringLiteral("Lunar moon"), {"d.jpg"});
        c.click("button_list_records_admin");
        QCOMPARE(c.rows(), (QStringList{"Lunar moon", "Sea", "Moon"}));
        c.choose(QStringLiteral("Moon"));
        QCOMPARE(c.counter(), QStringLiteral("1(2)"));

        // The chosen title stands in the entry: a key release searches for it, oldest first.
        QTest::keyClick(c.entry("entry_search_admin"), Qt::Key_Right);
        QCOMPARE(c.rows(), (QStringList{"Moon", "Lunar moon"}));
        QCOMPARE(c.counter(), QStringLiteral("Images"));
        QVERIFY(c.find<QPushButton>("button_next_admin")->isEnabled());
        // Only the counter was reset by the search; the pictures of the chosen record are still
        // there, and Next goes on to the second.
        c.click("button_next_admin");
        QCOMPARE(c.counter(), QStringLiteral("2(2)"));

        // After a refresh the words in the entry are part of the search.
        c.click("button_list_records_admin");
        // The entry now reads "Search by the title or date" with an m added, which matches no
        // record.
        QTest::keyClicks(c.entry("entry_search_admin"), QStringLiteral("m"));
        QCOMPARE(c.rows(), QStringList());

        QTest::mouseClick(c.entry("entry_search_admin"), Qt::LeftButton);
        QVERIFY(c.text("entry_search_admin").isEmpty());
        QVERIFY(c.text("entry_title_admin").isEmpty());
        QCOMPARE(c.rows(), QStringList());
        QVERIFY(!c.find<QPushButton>("button_next_admin")->isEnabled());
        QCOMPARE(c.counter(), QStringLiteral("Images"));
        // Sea is the second record stored. The date 01.05.2024 also contains a 2 but brings in no
        // other row, so a digit somewhere in the date is not a match.
        QTest::keyClicks(c.entry("entry_search_admin"), QStringLiteral("2"));
        QCOMPARE(c.rows(), QStringList{"Sea"});
        QTest::keyClick(c.entry("entry_search_admin"), Qt::Key_Backspace);
        QCOMPARE(c.rows(), (QStringList{"Moon", "Sea", "Lunar moon"}));
        // The chosen record outlives the reset.
        QCOMPARE(c.editor->selected_item_a()->title, QStringLiteral("Moon"));
        QCOMPARE(c.text("entry_date_admin"), QStringLiteral("01.05.2024"));

        // Another program writes between two key releases: the next one lists what it wrote.
        QTest::keyClicks(c.entry("entry_search_admin"), QStringLiteral("moon"));
        QCOMPARE(c.rows(), (QStringList{"Moon", "Lunar moon"}));
        // The connection is a temporary that closes at the end of the statement, so no lock is
        // left when the editor searches next.
        SQLite::Database("data/kestrova.db", SQLite::OPEN_READWRITE).exec("UPDATE archive SET title='Sea moon' WHERE title='Sea'");
        QTest::keyClick(c.entry("entry_search_admin"), Qt::Key_Left);
        QCOMPARE(c.rows(), (QStringList{"Moon", "Sea moon", "Lunar moon"}));
    }

    // Both editors share the main window and the dialogs, but the inventory and the chosen record
    // belong to one window. State kept in globals would show up in the second one here.
    void two_editors_keep_their_own_state()
    {
        editor_case c;
        store_record(QStringLiteral("R"), {"r.jpg"});
        editor_window second({&c.root, &c.ask});
        c.import(c.source(QStringLiteral("a.jpg")));
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        QVERIFY(second.inventory().isEmpty());
        QVERIFY(!second.selected_item_a());
        QCOMPARE(c.editor->inventory().size(), 1);
    }

    void close_restores_the_main_window()
    {
        editor_case c;
        QVERIFY(c.root.isMinimized());
        c.click("button_close_window_admin");
        // The window is not gone as soon as the click returns, so the test waits until the guarded
        // pointer turns null. Only then is the main window checked.
        QTRY_VERIFY(c.editor.isNull());
        QVERIFY(!c.root.isMinimized());
    }
    // Both rows start at an end of the list of three and arrive at the middle one, so both
    // neighbours of a chosen row are covered.
    void the_first_picture_of_the_row_an_arrow_reaches_is_decoded_ahead_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::newRow("Down to the row below") << 0 << int(Qt::Key_Down);
        QTest::newRow("Up to the row above") << 2 << int(Qt::Key_Up);
    }
    // While a row is on show, the first picture of its neighbours is decoded in the background.
    // Each record has two pictures, so the path shown at the end also proves that it was the first
    // one that was prepared.
    void the_first_picture_of_the_row_an_arrow_reaches_is_decoded_ahead()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        editor_case c;
        for (const char* title : {"A", "B", "C"})
            store_record(QString::fromLatin1(title), {QStringLiteral("%1-1.jpg").arg(QLatin1String(title)),
                                                      QStringLiteral("%1-2.jpg").arg(QLatin1String(title))});
        c.click("button_list_records_admin");
        const QStringList titles = c.rows();
        c.choose(titles[from]);
        picture_label* label = c.picture();
        // The key may be pressed only once the background work is done. Pressed earlier, the label
        // might still be waiting, and the check below would depend on timing.
        QTRY_VERIFY(label->ahead_done());
        c.list()->setFocus();
        QTest::keyClick(c.list(), static_cast<Qt::Key>(key));
        QCOMPARE(c.text("entry_title_admin"), titles[1]);
        // Decoded ahead: on show at once, without a wait.
        QVERIFY(!label->waiting());
        QCOMPARE(label->shown_path(), QStringLiteral("./images/%1-1.jpg").arg(titles[1]));
    }
};

// QTEST_MAIN supplies main with the application object that widgets need. The class is declared in
// a source file, so the code generated for Q_OBJECT has to be included after it, at the end.
QTEST_MAIN(test_editor)
#include "test_editor.moc"
