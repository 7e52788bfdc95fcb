/*
 * Builds the editor's widgets in a four-row window grid and then fills and reads them for the
 * window. lay_out_editor passes one editor_widgets through the build steps, each of which fills in
 * its pointers, and ends with the naming and Tab step, which looks the finished widgets up by
 * object name. The struct holds plain pointers, so copying it copies no widget; the widgets belong
 * to their Qt parents. Its methods are const because they change what the pointers lead to, not
 * the pointers, and they need the layout to have run first.
 */
#include "editor/editor_widgets.h"

#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/picture_label.h"
#include "ui/record_rows.h"
#include "ui/stepping.h"
#include "ui/text_box.h"
#include "ui/widget_building.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace {

// Without a hover colour no style sheet is set, so the button keeps the look it inherits. Name and
// text are read as Latin-1, so plain char literals here must stay within it.
QPushButton* panel_button(const char* name, const char* text, QWidget* parent, const char* hover = nullptr)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(100, 30);
    if (hover)
        button->setStyleSheet(QStringLiteral("QPushButton:hover { background-color: %1; }").arg(QString::fromLatin1(hover)));
    return button;
}

QLineEdit* entry(const char* name, const char* placeholder, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(QString::fromLatin1(placeholder));
    // A record of a thousand pictures has a picture text far beyond Qt's default of 32767.
    e->setMaxLength(std::numeric_limits<int>::max());
    return e;
}

// The window must already have a QGridLayout as its layout when the build steps run. The cast is
// unchecked, so another kind of layout would not be noticed here.
QGridLayout* window_grid(QWidget* window)
{
    return static_cast<QGridLayout*>(window->layout());
}

// The label is built with the same box that show_picture later passes to show_file, so both must
// keep using editor_picture_box. It accepts drops because Qt delivers drag and drop events only to
// widgets that ask for them.
void build_picture_area(QWidget* window, editor_widgets& w)
{
    auto* frame_image_admin_img = coloured_frame("frame_image_admin_img", window, QStringLiteral("#333"));
    w.image_label_admin = new picture_label(editor_picture_box, frame_image_admin_img);
    w.image_label_admin->setObjectName(QStringLiteral("image_label_admin"));
    tight_grid(frame_image_admin_img)->addWidget(w.image_label_admin, 0, 0, 1, 5);
    w.image_label_admin->setAcceptDrops(true);
    place(window_grid(window), frame_image_admin_img, 0, 0, 10, 10, 1, 1, Qt::AlignCenter);
}

void build_step_strip(QWidget* window, editor_widgets& w)
{
    auto* strip = coloured_frame("frame_before_next_admin", window, QStringLiteral("#222"));
    auto* row = tight_grid(strip);
    w.button_before_admin = new QPushButton(QStringLiteral("Back"), strip);
    w.button_before_admin->setObjectName(QStringLiteral("button_before_admin"));
    w.button_before_admin->setFixedWidth(50);
    w.label_number_image_admin = new QLabel(strip);
    w.label_number_image_admin->setObjectName(QStringLiteral("label_number_image_admin"));
    w.label_number_image_admin->setFixedWidth(80);
    w.label_number_image_admin->setAlignment(Qt::AlignCenter);
    w.button_next_admin = new QPushButton(QStringLiteral("Next"), strip);
    w.button_next_admin->setObjectName(QStringLiteral("button_next_admin"));
    w.button_next_admin->setFixedWidth(50);
    row->addWidget(w.button_before_admin, 0, 1);
    row->addWidget(w.label_number_image_admin, 0, 2);
    row->addWidget(w.button_next_admin, 0, 3);
    window_grid(window)->addWidget(strip, 1, 0, Qt::AlignHCenter);
    // Made after the three widgets it is given. show_at and reset go through this object to change
    // the strip instead of setting the buttons and the counter themselves.
    w.steps = new step_controls(w.button_before_admin, w.label_number_image_admin, w.button_next_admin, window);
}

void build_description(QWidget* window, editor_widgets& w)
{
    auto* frame_textbox_admin = coloured_frame("frame_textbox_admin", window, QStringLiteral("#333"));
    w.textbox_admin = new text_box(frame_textbox_admin);
    w.textbox_admin->setObjectName(QStringLiteral("textbox_admin"));
    w.textbox_admin->setFixedSize(470, 166);
    w.textbox_admin->setFont(helvetica(14));
    w.textbox_admin->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 0; }"));
    tight_grid(frame_textbox_admin)->addWidget(w.textbox_admin, 0, 0, 1, 5);
    window_grid(window)->addWidget(frame_textbox_admin, 2, 0, Qt::AlignCenter);
}

void build_panel(QWidget* window, editor_widgets& w)
{
    auto* panel = coloured_frame("frame_buttons_admin", window, QStringLiteral("#333"));
    auto* grid = tight_grid(panel);

    w.entry_title_admin = entry("entry_title_admin", "Enter the title", panel);
    w.entry_title_admin->setFixedSize(220, 30);
    place(grid, w.entry_title_admin, 0, 0, 10, 10, 1, 2);

    // The date field is hidden and put in no layout, so it takes no space in the panel. It still
    // carries the record's date, which texts() reads from it, and it is left out of the Tab order.
    w.entry_date_admin = entry("entry_date_admin", "Date", window);
    w.entry_date_admin->setFixedSize(220, 28);
    w.entry_date_admin->hide();

    struct button_plan {
        const char* text;
        int row, column;
        const char* hover;
    };
    // Each row is paired by index with editor_panel_buttons, which supplies the object name. Row
    // 6, "Record*", becomes button_remove_record_admin at grid row 4, column 0, with a red hover.
    // Moving a row here without moving its name in the header would give a button the wrong name,
    // and so the wrong place in the Tab order.
    const button_plan buttons[] = {
        {"Move to left", 1, 0, nullptr},  {"Move to right", 1, 1, nullptr}, {"Add image", 2, 0, nullptr},
        {"Insert record", 2, 1, nullptr}, {"Update record", 3, 0, nullptr}, {"List of records", 3, 1, nullptr},
        {"Record*", 4, 0, "red"},         {"Image*", 4, 1, "red"},          {"Clear", 5, 0, nullptr},
        {"Close", 5, 1, "green"},
    };
    // Catches a button added to one list and not the other; it compares counts, not order.
    static_assert(std::size(buttons) == std::size(editor_panel_buttons));
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        const button_plan& plan = buttons[i];
        place(grid, panel_button(editor_panel_buttons[i], plan.text, panel, plan.hover), plan.row, plan.column, 10, 10);
    }

    // Explains the asterisk on "Record*" and "Image*": those two buttons remove.
    auto* label_free = new QLabel(QStringLiteral("* remove"), panel);
    label_free->setObjectName(QStringLiteral("label_free"));
    label_free->setFixedSize(100, 20);
    label_free->setFont(helvetica(10));
    label_free->setAlignment(Qt::AlignCenter);
    place(grid, label_free, 6, 0, 10, 0);

    window_grid(window)->addWidget(panel, 0, 1, 1, 2, Qt::AlignCenter);
}

void build_search_and_list(QWidget* window, editor_widgets& w)
{
    auto* strip = coloured_frame("frame_search_record_admin", window, QStringLiteral("#333"));
    w.entry_search_admin = new search_entry(strip);
    w.entry_search_admin->setObjectName(QStringLiteral("entry_search_admin"));
    w.entry_search_admin->setPlaceholderText(editor_search_words);
    w.entry_search_admin->setFixedWidth(155);
    w.entry_search_admin->setFont(helvetica(12));
    tight_grid(strip)->addWidget(w.entry_search_admin, 0, 0, 1, 5);
    window_grid(window)->addWidget(strip, 1, 1, Qt::AlignCenter);

    auto* list_frame = coloured_frame("frame_list_record_admin", window);
    w.rows = new record_list_model(window);
    w.listbox_list_record_admin = record_list("listbox_list_record_admin", w.rows, list_frame);
    // Measured from the list's own font, so the width follows it. An average character of 6 pixels
    // gives 39 * 6 + 4 = 238; one of 7 gives 277, which is cut to 240.
    const QFontMetrics metrics(w.listbox_list_record_admin->font());
    // 39 characters wide and 10 rows high, within the 240 pixels of the right-hand column.
    w.listbox_list_record_admin->setFixedSize(std::min(39 * metrics.averageCharWidth() + 4, 240),
                                              list_height_for_rows(w.listbox_list_record_admin, 10));
    place(tight_grid(list_frame), w.listbox_list_record_admin, 0, 0, 0, 0, 1, 5);
    place(window_grid(window), list_frame, 2, 1, 0, 10, 1, 1, Qt::AlignTop);
    w.row_chosen = new row_choice(w.listbox_list_record_admin);
}

void build_bottom_row(QWidget* window, editor_widgets& w)
{
    auto* frame_images_admin = coloured_frame("frame_images_admin", window);
    w.entry_images_admin = entry("entry_images_admin", "Currently displayed photos", frame_images_admin);
    w.entry_images_admin->setFixedSize(450, 28);
    place(tight_grid(frame_images_admin), w.entry_images_admin, 0, 0, 10, 10);
    place(window_grid(window), frame_images_admin, 3, 0, 10, 0, 1, 1, Qt::AlignLeft);

    auto* frame_image_admin = coloured_frame("frame_image_admin", window);
    w.entry_image_admin = entry("entry_image_admin", "Currently displayed photo", frame_image_admin);
    w.entry_image_admin->setFixedSize(220, 28);
    place(tight_grid(frame_image_admin), w.entry_image_admin, 0, 0, 10, 10);
    window_grid(window)->addWidget(frame_image_admin, 3, 1, Qt::AlignLeft);
}

// Runs after the other build steps, since it uses their pointers and finds widgets by object name.
// A renamed widget must be renamed in the order below as well.
void name_for_readers_and_keys(QWidget* window, const editor_widgets& w)
{
    name_for_readers(w.entry_title_admin, QStringLiteral("Title"));
    name_for_readers(w.entry_date_admin, QStringLiteral("Date"));
    name_for_readers(w.textbox_admin, QStringLiteral("Description"));
    name_for_readers(w.entry_search_admin, QStringLiteral("Search by the title or date"));
    name_for_readers(w.listbox_list_record_admin, QStringLiteral("Records"));
    name_for_readers(w.entry_images_admin, QStringLiteral("All pictures of the record"));
    name_for_readers(w.entry_image_admin, QStringLiteral("Picture shown"));
    // Tab reads the window row by row: the title and the buttons beside the picture, the
    // step buttons and the search under it, the description and the list, the two entries.
    QStringList order{QStringLiteral("entry_title_admin")};
    for (const char* name : editor_panel_buttons)
        order << QString::fromLatin1(name);
    order << QStringLiteral("button_before_admin") << QStringLiteral("button_next_admin")
          << QStringLiteral("entry_search_admin") << QStringLiteral("textbox_admin")
          << QStringLiteral("listbox_list_record_admin") << QStringLiteral("entry_images_admin")
          << QStringLiteral("entry_image_admin");
    // Links neighbouring pairs: the first name has nothing before it, so 18 names make 17 links.
    // The search by name goes through all descendants of the window, so it reaches widgets inside
    // the frames.
    QWidget* previous = nullptr;
    for (const QString& name : order) {
        auto* widget = window->findChild<QWidget*>(name);
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    keyboard_friendly(window);
}

}  // namespace

editor_widgets lay_out_editor(QWidget* window)
{
    editor_widgets w;
    build_picture_area(window, w);
    build_step_strip(window, w);
    build_description(window, w);
    build_panel(window, w);
    build_search_and_list(window, w);
    build_bottom_row(window, w);
    name_for_readers_and_keys(window, w);
    return w;
}

// The values go in by position as date, title, description, so this order must match the fields of
// form_texts. Raw text also separates paragraphs with U+2029 where toPlainText would give a
// newline.
form_texts editor_widgets::texts() const
{
    // The raw text keeps non-breaking spaces, which toPlainText turns into blanks.
    return {entry_date_admin->text(), entry_title_admin->text(), textbox_admin->document()->toRawText()};
}

void editor_widgets::show_picture(const QString& path, const QStringList& neighbours) const
{
    image_label_admin->show_file(path, editor_picture_box, "resize", neighbours);
}

// q counts from 1 and must lie between 1 and the number of pictures, so the list may not be empty.
// With q = 3 of 5, pictures[2] is shown and its path written to the entry. The paths in beside
// follow the picture's own neighbours in the list to decode ahead.
void editor_widgets::show_at(const picture_list& pictures, int q, const QStringList& beside) const
{
    const int n = static_cast<int>(pictures.size());
    steps->show(position_state(q, n));
    show_picture(pictures[q - 1], neighbours_of(pictures, q) + beside);
    image_label_admin->set_position(q, n);
    entry_image_admin->setText(pictures[q - 1]);
}

// Changes the two entries only; the picture label and the step strip stay as they were. With
// "a.jpg" in the list, adding "b.jpg" gives b.jpg, the separator, then a.jpg. An empty list gets
// the path alone, so no separator is left at the end.
void editor_widgets::put_first(const QString& path) const
{
    entry_image_admin->clear();
    const QString before = entry_images_admin->text();
    entry_images_admin->setText(before.isEmpty() ? path : path + picture_separator + before);
    entry_image_admin->setText(path);
}

// Title, date and description are left as they are. The picture is shown without neighbours, so
// none are decoded ahead.
void editor_widgets::reset(const QString& picture) const
{
    entry_images_admin->clear();
    entry_image_admin->clear();
    entry_search_admin->clear();
    steps->show(reset_state());
    show_picture(picture);
}
