/*
 * Builds the archive's editing window and carries out what its controls ask for: choosing and
 * writing records, importing, reordering and removing their pictures, and undoing or redoing
 * stored changes. State lives in two places that must stay in step: form_ knows the record as it
 * was read and its picture list, while the widgets hold what is shown or typed. Choosing a row
 * fills both; a write sends the fields as read along with the new ones, so a change made elsewhere
 * is noticed, and then the list is reloaded. Pictures in use by open editors are published, so
 * that their files are not taken away.
 */
#include "editor/editor_window.h"

#include "archive/picture_holds.h"
#include "archive/picture_removal.h"
#include "store/picture_listing.h"
#include "editor/history_texts.h"
#include "ui/ways_out.h"
#include "archive/import_pipeline.h"
#include "archive/picture_import.h"
#include "store/archive_store.h"
#include "store/history.h"
#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/centring.h"
#include "ui/dialogs.h"
#include "ui/failed_writes.h"
#include "ui/handler_guard.h"
#include "ui/long_texts.h"
#include "ui/text_box.h"
#include "ui/widget_building.h"
#include "ui/window_rule.h"

#include <QDate>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// The path is relative, so it is found from the program's working directory.
const QString select_picture = QStringLiteral("./image/4_text_select.JPG");
const QString search_picture = QStringLiteral("./image/moon.1.2.jpg");
// Serves both as the search field's placeholder and as real text that view_all_select_admin puts
// into the field.
const QString search_words = QStringLiteral("Search by the title or date");
const QString order_title = QStringLiteral("Replacing the order of pictures.");
const QString remove_title = QStringLiteral("Remove the picture.");
const QString gone_text = QStringLiteral("The record no longer exists.");
const QString changed_text = QStringLiteral("The record was changed elsewhere; choose it again.");
const QString not_writable_text =
    QStringLiteral("This record's id is not a number of its own, so it is not changed here.");
const QString add_image_title = QStringLiteral("Add image");
// The label, show_picture and the import pipeline share this size, so a picture fitted during an
// import fills the same box as one loaded from its path.
constexpr QSize picture_box{468, 317};

// The object name is more than a label for styling: name_for_readers_and_keys finds the button by
// it when it chains the tab order. A null hover colour leaves the button's usual look untouched.
// The strings are read as Latin-1.
QPushButton* panel_button(const char* name, const char* text, QWidget* parent, const char* hover = nullptr)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(100, 30);
    if (hover)
        button->setStyleSheet(QStringLiteral("QPushButton:hover { background-color: %1; }").arg(QString::fromLatin1(hover)));
    return button;
}

// The parent owns the field. Its object name must match the one in the tab order list, and the
// placeholder is read as Latin-1, so characters beyond that range would come out wrong.
QLineEdit* entry(const char* name, const char* placeholder, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(QString::fromLatin1(placeholder));
    // A record of a thousand pictures has a picture text far beyond Qt's default of 32767.
    e->setMaxLength(std::numeric_limits<int>::max());
    return e;
}

// Every open editor: a picture that one of them has imported or shows in its all-pictures
// entry may be saved with a record next, so its file must stay.
std::vector<const editor_window*>& open_editors()
{
    // Created on the first call, so it exists before an editor registers itself. The pointers are
    // not owned: the constructor adds one and the destructor takes it out. Nothing locks the list,
    // so it belongs to the thread of the widgets.
    static std::vector<const editor_window*> editors;
    return editors;
}

// The local files among what was dropped; links to elsewhere and folders are no pictures.
QStringList dropped_files(const QMimeData* dropped)
{
    QStringList files;
    if (!dropped)
        return files;
    // A drop of a local a.jpg, a folder and a web link gives just a.jpg. The file's type is not
    // looked at here, and an empty result makes eventFilter refuse the drop.
    for (const QUrl& url : dropped->urls())
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir())
            files << url.toLocalFile();
    return files;
}

}  // namespace

editor_window::~editor_window()
{
    // The workers stop before the form they report to goes.
    delete import_.data();
    // Taken out before the holds are published, so that this window's pictures no longer count
    // while those of the other editors still do. Publishing runs under guarded because an
    // exception leaving a destructor would end the program.
    std::erase(open_editors(), this);
    guarded("close_window_admin", [] { publish_holds(); });
}

QStringList editor_window::held_by_open_editors()
{
    // An element may be a whole picture list in its stored form, or an empty string, rather than
    // one path. The imported pictures are added apart from the field's text because the field can
    // be cleared while form_ still keeps them for the next record.
    QStringList held;
    for (const editor_window* editor : open_editors()) {
        held << stored_picture_text(editor->form_.imported()) << editor->entry_images_admin->text();
        if (editor->import_)
            held << editor->import_->held_paths();
    }
    return held;
}

void editor_window::publish_holds()
{
    // The text covers every open editor of this process, not just the one that calls. Empty
    // elements would leave bare separators in the joined text, so they are dropped first: the
    // holds "", "a" and "" are published as "a".
    QStringList held = held_by_open_editors();
    held.removeAll(QString());
    publish_held_pictures(held.join(picture_separator));
}

editor_window::editor_window(app_context context) : context_(context)
{
    // From here on held_by_open_editors reads this window's entry_images_admin, which
    // build_bottom_row creates. Nothing may publish the holds between this line and that call.
    open_editors().push_back(this);
    setObjectName(QStringLiteral("editor_window"));
    resize_window(this, 742, 610);
    open_child_window(context.root, this);

    // The order of the calls below matters: the grid must exist before the builders ask
    // window_grid for it, the list before build_history_keys hangs a menu on it, and every named
    // control before the tab order looks it up.
    auto* grid = tight_grid(this);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    build_picture_area();
    build_step_strip();
    build_description();
    build_panel();
    build_search_and_list();
    build_bottom_row();
    name_for_readers_and_keys();
    build_history_keys();
    // Filled through update_show_admin and not view_all_select_admin, so the search field starts
    // empty with its placeholder showing and the counter reads "Images".
    guarded("open_admin", [this] { update_show_admin(table_.records()); });
    show();
}

void editor_window::build_picture_area()
{
    auto* frame_image_admin_img = coloured_frame("frame_image_admin_img", this, QStringLiteral("#333"));
    image_label_admin = new picture_label(picture_box, frame_image_admin_img);
    image_label_admin->setObjectName(QStringLiteral("image_label_admin"));
    tight_grid(frame_image_admin_img)->addWidget(image_label_admin, 0, 0, 1, 5);
    // A widget receives drags only if it accepts drops. The filter then passes them to eventFilter
    // before the label sees them, and that is where a dropped file starts an import.
    image_label_admin->setAcceptDrops(true);
    image_label_admin->installEventFilter(this);
    place(window_grid(), frame_image_admin_img, 0, 0, 10, 10, 1, 1, Qt::AlignCenter);
    show_picture(select_picture);
}

void editor_window::build_step_strip()
{
    auto* strip = coloured_frame("frame_before_next_admin", this, QStringLiteral("#222"));
    auto* row = tight_grid(strip);
    button_before_admin = new QPushButton(QStringLiteral("Back"), strip);
    button_before_admin->setObjectName(QStringLiteral("button_before_admin"));
    button_before_admin->setFixedWidth(50);
    label_number_image_admin = new QLabel(strip);
    label_number_image_admin->setObjectName(QStringLiteral("label_number_image_admin"));
    label_number_image_admin->setFixedWidth(80);
    label_number_image_admin->setAlignment(Qt::AlignCenter);
    button_next_admin = new QPushButton(QStringLiteral("Next"), strip);
    button_next_admin->setObjectName(QStringLiteral("button_next_admin"));
    button_next_admin->setFixedWidth(50);
    row->addWidget(button_before_admin, 0, 1);
    row->addWidget(label_number_image_admin, 0, 2);
    row->addWidget(button_next_admin, 0, 3);
    window_grid()->addWidget(strip, 1, 0, Qt::AlignHCenter);

    steps_ = new step_controls(button_before_admin, label_number_image_admin, button_next_admin, this);
    // Both buttons report through one signal that carries the target position, and the target
    // tells them apart: if the next button leads to 3, then a q of 3 runs next_image and a q of 1
    // runs back_image. Both end in show_position; what differs is the name given to guarded.
    connect(steps_, &step_controls::step_to, this, [this](int q) {
        if (q == steps_->state().next_target)
            guarded("next_image", [&] { next_image(q); });
        else
            guarded("back_image", [&] { back_image(q); });
    });
}

void editor_window::build_description()
{
    auto* frame_textbox_admin = coloured_frame("frame_textbox_admin", this, QStringLiteral("#333"));
    textbox_admin = new text_box(frame_textbox_admin);
    textbox_admin->setObjectName(QStringLiteral("textbox_admin"));
    textbox_admin->setFixedSize(470, 166);
    textbox_admin->setFont(helvetica(14));
    textbox_admin->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 0; }"));
    tight_grid(frame_textbox_admin)->addWidget(textbox_admin, 0, 0, 1, 5);
    window_grid()->addWidget(frame_textbox_admin, 2, 0, Qt::AlignCenter);
}

void editor_window::build_panel()
{
    auto* panel = coloured_frame("frame_buttons_admin", this, QStringLiteral("#333"));
    auto* grid = tight_grid(panel);

    entry_title_admin = entry("entry_title_admin", "Enter the title", panel);
    entry_title_admin->setFixedSize(220, 30);
    place(grid, entry_title_admin, 0, 0, 10, 10, 1, 2);

    // Hidden and in no layout: the field carries the date that fill_out_admin puts there to
    // texts(), which hands it on with the title and the description. insert_record does not use it
    // and takes the current date.
    entry_date_admin = entry("entry_date_admin", "Date", this);
    entry_date_admin->setFixedSize(220, 28);
    entry_date_admin->hide();

    // One row describes a button completely: its object name, label, grid cell, hover colour or
    // null, and the member function that a click runs, with the name handed to connect_guarded
    // beside it. A new button also needs its object name in the tab order list.
    struct button_plan {
        const char* name;
        const char* text;
        int row, column;
        const char* hover;
        void (editor_window::*action)();
        const char* handler;
    };
    const button_plan buttons[] = {
        {"before_button", "Move to left", 1, 0, nullptr, &editor_window::swap_before, "swap_before"},
        {"next_button", "Move to right", 1, 1, nullptr, &editor_window::swap_next, "swap_next"},
        {"button_add_image_admin", "Add image", 2, 0, nullptr, &editor_window::add_image, "add_image"},
        {"button_insert_record_admin", "Insert record", 2, 1, nullptr, &editor_window::insert_record, "insert_record"},
        {"button_update_image_admin", "Update record", 3, 0, nullptr, &editor_window::update_record, "update_record"},
        {"button_list_records_admin", "List of records", 3, 1, nullptr, &editor_window::view_all_select_admin,
         "view_all_select_admin"},
        {"button_remove_record_admin", "Record*", 4, 0, "red", &editor_window::remove_record, "remove_record"},
        {"button_remove_image_admin", "Image*", 4, 1, "red", &editor_window::remove_image, "remove_image"},
        {"button_clear_entry_admin", "Clear", 5, 0, nullptr, &editor_window::clear_fields, "clear_fields"},
        {"button_close_window_admin", "Close", 5, 1, "green", &editor_window::close_window_admin, "close_window_admin"},
    };
    for (const button_plan& plan : buttons) {
        QPushButton* button = panel_button(plan.name, plan.text, panel, plan.hover);
        place(grid, button, plan.row, plan.column, 10, 10);
        connect_guarded(button, &QPushButton::clicked, this, plan.handler, plan.action);
    }

    auto* label_free = new QLabel(QStringLiteral("* remove"), panel);
    label_free->setObjectName(QStringLiteral("label_free"));
    label_free->setFixedSize(100, 20);
    label_free->setFont(helvetica(10));
    label_free->setAlignment(Qt::AlignCenter);
    place(grid, label_free, 6, 0, 10, 0);

    window_grid()->addWidget(panel, 0, 1, 1, 2, Qt::AlignCenter);
}

void editor_window::build_search_and_list()
{
    auto* strip = coloured_frame("frame_search_record_admin", this, QStringLiteral("#333"));
    entry_search_admin = new search_entry(strip);
    entry_search_admin->setObjectName(QStringLiteral("entry_search_admin"));
    entry_search_admin->setPlaceholderText(search_words);
    entry_search_admin->setFixedWidth(155);
    entry_search_admin->setFont(helvetica(12));
    tight_grid(strip)->addWidget(entry_search_admin, 0, 0, 1, 5);
    window_grid()->addWidget(strip, 1, 1, Qt::AlignCenter);
    // A press in the field clears the form together with the prompt words that
    // view_all_select_admin leaves there, so typing starts from an empty field. Each released key
    // then filters the list anew.
    connect_guarded(entry_search_admin, &search_entry::left_pressed, this, "clear_search_admin",
                    &editor_window::clear_search_admin);
    connect_guarded(entry_search_admin, &search_entry::key_released, this, "check_search_admin",
                    &editor_window::check_search_admin);

    auto* list_frame = coloured_frame("frame_list_record_admin", this);
    rows_ = new record_list_model(this);
    listbox_list_record_admin = record_list("listbox_list_record_admin", rows_, list_frame);
    // The width follows the font until the cap applies: at an average character width of 6 pixels
    // it is 39 * 6 + 4 = 238, while at 7 it would be 277 and becomes 240.
    const QFontMetrics metrics(listbox_list_record_admin->font());
    // 39 characters wide and 10 rows high, within the 240 pixels of the right-hand column.
    listbox_list_record_admin->setFixedSize(std::min(39 * metrics.averageCharWidth() + 4, 240),
                                            list_height_for_rows(listbox_list_record_admin, 10));
    place(tight_grid(list_frame), listbox_list_record_admin, 0, 0, 0, 0, 1, 5);
    place(window_grid(), list_frame, 2, 1, 0, 10, 1, 1, Qt::AlignTop);
    connect_guarded(new row_choice(listbox_list_record_admin), &row_choice::chosen, this, "fill_out_admin",
                    &editor_window::fill_out_admin);
}

void editor_window::build_bottom_row()
{
    auto* frame_images_admin = coloured_frame("frame_images_admin", this);
    // More than a display: this text is the working copy of the record's picture list. write_form
    // stores it as it stands, take_imported puts new pictures in front of it, and
    // held_by_open_editors reads it to protect the files.
    entry_images_admin = entry("entry_images_admin", "Currently displayed photos", frame_images_admin);
    entry_images_admin->setFixedSize(450, 28);
    place(tight_grid(frame_images_admin), entry_images_admin, 0, 0, 10, 10);
    // Other copies of the program read what this one holds before they delete a picture.
    connect(entry_images_admin, &QLineEdit::textChanged, this, [] { guarded("entry_images_admin", [] { publish_holds(); }); });
    place(window_grid(), frame_images_admin, 3, 0, 10, 0, 1, 1, Qt::AlignLeft);

    auto* frame_image_admin = coloured_frame("frame_image_admin", this);
    // The path in this field says which picture Move and Image* act on, since both look it up by
    // this text. A text that matches no picture of the record leaves the record unchanged.
    entry_image_admin = entry("entry_image_admin", "Currently displayed photo", frame_image_admin);
    entry_image_admin->setFixedSize(220, 28);
    place(tight_grid(frame_image_admin), entry_image_admin, 0, 0, 10, 10);
    window_grid()->addWidget(frame_image_admin, 3, 1, Qt::AlignLeft);
}

void editor_window::name_for_readers_and_keys()
{
    name_for_readers(entry_title_admin, QStringLiteral("Title"));
    name_for_readers(entry_date_admin, QStringLiteral("Date"));
    name_for_readers(textbox_admin, QStringLiteral("Description"));
    name_for_readers(entry_search_admin, QStringLiteral("Search by the title or date"));
    name_for_readers(listbox_list_record_admin, QStringLiteral("Records"));
    name_for_readers(entry_images_admin, QStringLiteral("All pictures of the record"));
    name_for_readers(entry_image_admin, QStringLiteral("Picture shown"));
    // Tab reads the window row by row: the title and the buttons beside the picture, the
    // step buttons and the search under it, the description and the list, the two entries.
    const char* const order[] = {"entry_title_admin", "before_button", "next_button", "button_add_image_admin",
                                 "button_insert_record_admin", "button_update_image_admin", "button_list_records_admin",
                                 "button_remove_record_admin", "button_remove_image_admin", "button_clear_entry_admin",
                                 "button_close_window_admin", "button_before_admin", "button_next_admin",
                                 "entry_search_admin", "textbox_admin", "listbox_list_record_admin",
                                 "entry_images_admin", "entry_image_admin"};
    QWidget* previous = nullptr;
    for (const char* name : order) {
        // A name that matches no widget gives null here, and the chain breaks on both sides of it,
        // so renaming a control means renaming it in this list too.
        auto* widget = findChild<QWidget*>(QString::fromLatin1(name));
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
    keyboard_friendly(this);
}

void editor_window::build_history_keys()
{
    // A text field takes Ctrl+Z for its own typing before a window's shortcut sees it; from
    // everywhere else the keys reach the archive's history.
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect_guarded(undo, &QShortcut::activated, this, "undo_admin", &editor_window::undo_admin);
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    connect_guarded(redo, &QShortcut::activated, this, "redo_admin", &editor_window::redo_admin);
    // With this policy the list emits customContextMenuRequested instead of handling the menu
    // itself. For a scrolling view the position is in the viewport's coordinates, which is why
    // show_history_menu maps it from the viewport.
    listbox_list_record_admin->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listbox_list_record_admin, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { guarded("menu_history_admin", [&] { show_history_menu(at); }); });
}

QGridLayout* editor_window::window_grid() const
{
    // static_cast checks nothing, so the window's layout has to stay the grid that the constructor
    // sets before it calls the builders.
    return static_cast<QGridLayout*>(layout());
}

// Reads the fields as they stand. What show_bounded put there may not be the record's whole text,
// so callers pass the result through form_.title, form_.description or form_.fields_to_write
// instead of storing it directly.
form_texts editor_window::texts() const
{
    // The raw text keeps non-breaking spaces, which toPlainText turns into blanks.
    return {entry_date_admin->text(), entry_title_admin->text(), textbox_admin->document()->toRawText()};
}

// The second call must come after the box is filled, because it records the text as the document
// gives it back: line ends turn into paragraph separators there. texts() reads the box in the same
// way, so an untouched description can be recognised as such.
void editor_window::fill_description(const QString& content)
{
    form_.description_shown(show_bounded(textbox_admin, content));
    form_.description_filled(textbox_admin->document()->toRawText());
}

void editor_window::empty_texts()
{
    form_.title_shown(show_bounded(entry_title_admin, QString()));
    // Emptied, not filled: the box now differs from what was read, so a write empties it.
    form_.description_shown(show_bounded(textbox_admin, QString()));
}

// Throws when no record is chosen, and returns false after telling the user when the chosen one's
// id does not allow a write. After a true result form_.chosen() may be dereferenced, which the
// write calls rely on.
bool editor_window::may_write_chosen(const QString& status_title)
{
    if (!form_.chosen())
        throw std::runtime_error("no record has been chosen in this editor");
    if (form_.chosen()->writable)
        return true;
    context_.ask->information(this, status_title, not_writable_text);
    return false;
}

// Meant for results other than written: whatever is not gone is told as changed. The list is then
// reloaded, so the user chooses again from what is stored now.
void editor_window::report_refused(store::write_result result, const QString& status_title)
{
    context_.ask->information(this, status_title, result == store::write_result::gone ? gone_text : changed_text);
    view_all_select_admin();
}

void editor_window::show_picture(const QString& path, const QStringList& neighbours)
{
    image_label_admin->show_file(path, picture_box, "resize", neighbours);
}

// --- Form resets and closing -------------------------------------------------------------

void editor_window::clear_fields()
{
    // The widgets are emptied, but form_ is not told to forget its chosen record or its imports.
    // Pictures imported before a Clear therefore stay held and go into the next record that is
    // inserted.
    empty_texts();
    entry_images_admin->clear();
    entry_image_admin->clear();
    entry_search_admin->clear();
    steps_->show(reset_state());
    show_picture(select_picture);
}

// Empties the same fields as clear_fields and differs only in the picture shown. It runs on a left
// press in the search field, so texts typed but not yet stored go as well.
void editor_window::clear_search_admin()
{
    empty_texts();
    entry_images_admin->clear();
    entry_image_admin->clear();
    entry_search_admin->clear();
    steps_->show(reset_state());
    show_picture(search_picture);
}

void editor_window::close_window_admin()
{
    // Even for a window that is deleted on closing, Qt only schedules the deletion, so context_
    // can still be read on the next line.
    close();
    restore_main_window(context_.root);
}

// --- The record list ---------------------------------------------------------------------

void editor_window::update_show_admin(record_selection data_admin)
{
    rows_->fill(std::move(data_admin), fill_order::at_top);
    steps_->show_counter(QStringLiteral("Images"));
}

// Setting the prompt words starts no search, because check_search_admin answers released keys and
// not changes of the text. Were it tied to the text, the freshly loaded list would at once be
// filtered by the prompt.
void editor_window::view_all_select_admin()
{
    rows_->clear();
    rows_->fill(table_.records(), fill_order::at_end);
    entry_search_admin->setText(search_words);
}

void editor_window::check_search_admin()
{
    // Blanked first, so that if reading or searching the records fails the counter does not keep
    // an old position. When it succeeds, update_show_admin sets the counter to "Images".
    steps_->show_counter(QString());
    update_show_admin(editor_search(table_.records(), entry_search_admin->text()));
}

// --- Record operations -------------------------------------------------------------------

void editor_window::add_image()
{
    // One import at a time: its progress dialog says how far it is.
    if (importing())
        return;
    const QStringList chosen = context_.ask->open_files(this, images_folder, QStringLiteral("Select a file"),
                                                        QStringLiteral("all files (*.*);;jpeg files (*.jpg);;png files (*.png)"));
    // An empty answer means that no file was chosen; the list is reloaded all the same, but the
    // form keeps its texts.
    if (chosen.isEmpty()) {
        view_all_select_admin();
        return;
    }
    import_files(chosen);
}

void editor_window::import_files(const QStringList& chosen)
{
    // A second import would overwrite import_, the counters and the progress dialog of the running
    // one, so the check stands here as well as in both callers.
    if (importing() || chosen.isEmpty())
        return;
    // The pipeline gets the box and the screen's pixel ratio so that pictures can arrive already
    // fitted. The counters are reset before its signals are connected, since take_imported and
    // end_import build on them.
    import_ = new import_pipeline(chosen, picture_box, devicePixelRatioF(), this);
    imports_done_ = 0;
    imports_failed_.clear();
    connect(import_, &import_pipeline::picture_done, this,
            [this](const import_outcome& outcome) { guarded("add_image", [&] { take_imported(outcome); }); });
    connect(import_, &import_pipeline::finished, this, [this] { guarded("add_image", [&] { end_import(); }); });

    progress_import_admin = new QProgressDialog(this);
    progress_import_admin->setObjectName(QStringLiteral("progress_import_admin"));
    progress_import_admin->setWindowTitle(add_image_title);
    progress_import_admin->setWindowModality(Qt::WindowModal);
    // With both settings off, the dialog stays as it is when the bar reaches its end or the user
    // cancels. end_import takes it away once the pipeline has finished.
    progress_import_admin->setAutoClose(false);
    progress_import_admin->setAutoReset(false);
    // The dialog's own timer would show it on its own schedule; this window shows it.
    progress_import_admin->setMinimumDuration(std::numeric_limits<int>::max());
    // The bar is set directly: the dialog's setValue runs the event loop inside a modal
    // dialog, and the next picture would be taken in the middle of this one.
    progress_bar_ = new QProgressBar(progress_import_admin);
    progress_import_admin->setBar(progress_bar_);
    progress_bar_->setRange(0, import_->count());
    progress_bar_->setValue(0);
    progress_import_admin->setLabelText(import_progress_text(0, import_->count()));
    progress_import_admin->hide();
    connect(progress_import_admin, &QProgressDialog::canceled, import_, &import_pipeline::cancel);
    // The dialog is the timer's context, so an import that ends sooner deletes it and the callback
    // does not run: a short import shows no dialog. Nor is it shown for an import that was
    // cancelled and is still winding down.
    QTimer::singleShot(progress_after_ms, progress_import_admin, [this] {
        if (importing() && !import_->cancelled())
            progress_import_admin->show();
    });
    // Published before the start, so that the paths held by the pipeline are known before it takes
    // in the first picture.
    guarded("add_image", [] { publish_holds(); });
    // Started from the event loop, so that whoever follows this import is connected to it
    // before the first picture is done.
    QMetaObject::invokeMethod(import_, &import_pipeline::start, Qt::QueuedConnection);
}

void editor_window::take_imported(const import_outcome& outcome)
{
    // Counted before the outcome is looked at, so failed files move the bar too: of three files
    // with the second one failing, the bar still goes 1, 2, 3.
    ++imports_done_;
    progress_bar_->setValue(imports_done_);
    progress_import_admin->setLabelText(import_progress_text(imports_done_, import_->count()));
    if (!outcome.problem.isEmpty()) {
        imports_failed_ << outcome.chosen;
        report_handler_error("add_image", outcome.problem);
        return;
    }
    // Trouble with the metadata is reported without giving up the picture, which still goes into
    // the form below.
    if (!outcome.metadata_problem.isEmpty())
        report_handler_error("add_image", outcome.metadata_problem);
    // A result that is ok yet holds no image means nothing fitted was delivered, so the picture is
    // loaded from its path. In the other cases, a failed fit included, the label gets the result
    // as it is.
    if (outcome.fitted.image.isNull() && outcome.fitted.ok())
        show_picture(outcome.path);
    else
        image_label_admin->show_picture(outcome.fitted, outcome.path);
    // Noted in form_ before the field changes, because that change publishes the holds and the
    // imported pictures are part of them.
    form_.add_imported(outcome.path);
    entry_image_admin->clear();
    const QString before = entry_images_admin->text();
    // The newest picture goes in front: after a.jpg and then b.jpg the field reads b.jpg, the
    // separator, a.jpg, and b.jpg is the one on show.
    entry_images_admin->setText(before.isEmpty() ? outcome.path : outcome.path + picture_separator + before);
    entry_image_admin->setText(outcome.path);
}

void editor_window::end_import()
{
    // The count is taken while import_ still points to the pipeline. The pipeline is deleted later
    // because this runs inside its own finished signal, and clearing import_ at once keeps its
    // paths out of the holds published next.
    const int chosen = import_->count();
    import_->deleteLater();
    import_ = nullptr;
    publish_holds();
    delete progress_import_admin;
    progress_import_admin = nullptr;
    // The bar belongs to the dialog and went with it, so its pointer must not outlive it.
    progress_bar_ = nullptr;
    // A single file's failure has been reported by take_imported already. For several files one
    // box sums up the failed ones, instead of a box for each.
    if (chosen > 1 && !imports_failed_.isEmpty())
        context_.ask->information(this, add_image_title, import_summary(imports_failed_, chosen));
    // An import whose every file failed ends like a failed handler: the list stays as it was.
    if (imports_failed_.size() < chosen)
        view_all_select_admin();
}

void editor_window::insert_record()
{
    // A new record's pictures come from the imports alone, not from the all-pictures field. With a
    // record on show and nothing imported, Insert therefore asks to complete the fields and does
    // not store a copy of that record.
    const QString picture = stored_picture_text(form_.imported());
    const QString insert_title = QStringLiteral("Insert status");
    const form_texts now = texts();
    if (form_.title(now).isEmpty()) {
        context_.ask->information(this, insert_title, QStringLiteral("Enter the title"));
    } else if (picture.isEmpty()) {
        context_.ask->information(this, insert_title, QStringLiteral("Clear and complete the fields"));
    } else {
        // The date is the current local one, with day and month padded to two digits.
        const stored_fields fields{stored_value::text(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))),
                                   stored_value::text(form_.title(now)), stored_value::text(form_.description(now)),
                                   stored_value::text(picture)};
        // After a failed write the imports stay in form_, so Insert can be pressed again. They are
        // forgotten only on success, as they would otherwise go into the following record too, and
        // the holds are published again without them.
        if (!write_or_tell({*context_.ask, this, "insert_record", insert_title}, [&] { return store::insert_recorded(fields); }))
            return;
        form_.forget_imported();
        publish_holds();
        context_.ask->information(this, insert_title, QStringLiteral("The record has been saved successfully."));
    }
    view_all_select_admin();
}

void editor_window::update_record()
{
    write_form(store::change_kind::update);
}

// The common body of Update and of moving a picture; kind goes to the store with the change.
// Nothing is written while the title or the shown picture is empty.
void editor_window::write_form(store::change_kind kind)
{
    const QString update_title = QStringLiteral("Update status");
    if (entry_image_admin->text().isEmpty() || title().isEmpty()) {
        context_.ask->information(this, update_title, QStringLiteral("Fill out the fields"));
        return;
    }
    if (!may_write_chosen(update_title))
        return;
    // Taken from the field and not from form_, so pictures imported since the record was chosen
    // are stored with its own.
    const QString picture = entry_images_admin->text();
    const form_texts now = texts();
    const stored_fields written = form_.fields_to_write(now, picture);
    // The fields as they were read go along with the new ones, so that a record changed or deleted
    // in the meantime gives a result other than written and is not overwritten. An empty optional
    // means the write itself failed and the user has been told.
    const std::optional<store::write_result> result = write_or_tell({*context_.ask, this, "update_record", update_title}, [&] {
        return store::update_recorded(kind, form_.chosen()->id, fields_as_read(*form_.chosen()), written);
    });
    if (!result)
        return;
    if (*result != store::write_result::written) {
        report_refused(*result, update_title);
        return;
    }
    // form_ takes over what was just stored. Without this step its next write would still be
    // compared with the old fields and be refused as changed elsewhere.
    form_.follow_write(written, now, picture);
    context_.ask->information(this, update_title, QStringLiteral("The record has been argued"));
    // The imports now belong to the stored record, so Insert must not offer them again. Their
    // files stay held through the all-pictures field for as long as it lists them.
    form_.forget_imported();
    publish_holds();
    view_all_select_admin();
}

void editor_window::remove_record()
{
    const QString delete_title = QStringLiteral("Delete status.");
    // An empty title stands for no choice, so a form that was cleared is turned away before the
    // question is asked.
    if (title().isEmpty()) {
        context_.ask->information(this, delete_title, QStringLiteral("Choose a record."));
        return;
    }
    if (context_.ask->question(this, delete_title, QStringLiteral("Are you sure?"))) {
        if (!may_write_chosen(delete_title))
            return;
        // The fields as read let the store refuse to delete a record that has changed since it was
        // chosen. Unlike remove_image, this handler moves no picture file to the trash.
        const std::optional<store::write_result> result = write_or_tell({*context_.ask, this, "remove_record", delete_title}, [&] {
            return store::delete_recorded(form_.chosen()->id, fields_as_read(*form_.chosen()));
        });
        if (!result)
            return;
        if (*result != store::write_result::written) {
            report_refused(*result, delete_title);
            return;
        }
        context_.ask->information(this, delete_title, QStringLiteral("Record removed successfully."));
    } else {
        context_.ask->information(this, delete_title, QStringLiteral("Cansel."));
    }
    view_all_select_admin();
}

// --- Picture operations ------------------------------------------------------------------

void editor_window::fill_out_admin()
{
    const QModelIndexList selected = listbox_list_record_admin->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    const archive_record record = rows_->record_at(row);
    // form_ takes the record first, because the picture list and the pictures of the rows beside,
    // both used below, come from it.
    form_.choose(record, first_pictures_beside(*rows_, row));
    form_.title_shown(show_bounded(entry_title_admin, record.title));
    fill_description(record.content);
    entry_images_admin->setText(record.picture);
    // The list must hold at least one entry after a choice, since the first one is taken without a
    // check. The label gets the other pictures near position 1 and those of the rows beside as
    // neighbours.
    const picture_list& pictures = form_.pictures();
    steps_->show(position_state(1, static_cast<int>(pictures.size())));
    show_picture(pictures.front(), neighbours_of(pictures, 1) + form_.beside());
    image_label_admin->set_position(1, static_cast<int>(pictures.size()));
    entry_image_admin->setText(pictures.front());
    entry_search_admin->setText(split_for_showing(record.title, entry_shown_length).shown);
    entry_date_admin->setText(record.date);
}

void editor_window::show_position(int q)
{
    entry_image_admin->clear();
    form_.reread_pictures();
    const picture_list& pictures = form_.pictures();
    // Positions count from 1 and the list from 0, hence q - 1 below. With three pictures left, a
    // target of 4 from the longer list becomes 3. The clamp needs n to be at least 1.
    const int n = static_cast<int>(pictures.size());
    // After a removal a button may still hold a target one past the shortened list.
    q = std::clamp(q, 1, n);
    steps_->show(position_state(q, n));
    show_picture(pictures[q - 1], neighbours_of(pictures, q) + form_.beside());
    image_label_admin->set_position(q, n);
    entry_image_admin->setText(pictures[q - 1]);
}

void editor_window::next_image(int q)
{
    show_position(q);
}

void editor_window::back_image(int q)
{
    show_position(q);
}

void editor_window::swap_before()
{
    move_picture(-1);
}

void editor_window::swap_next()
{
    move_picture(+1);
}

void editor_window::move_picture(int direction)
{
    if (!form_.chosen()) {
        context_.ask->information(this, order_title, QStringLiteral("Select the record on the list."));
        return;
    }
    // The picture is found by the shown path, and the first match counts if the path is listed
    // twice. A text that is not in the list ends the move without a message.
    const qsizetype i = form_.pictures().indexOf(entry_image_admin->text());
    if (i < 0)
        return;
    // With the pictures a, b and c and b on show, i is 1, so j is 0 to the left and 2 to the
    // right. With a on show, left gives -1 and the user is told that it is the first.
    const qsizetype j = i + direction;
    if (j < 0 || j >= form_.pictures().size()) {
        context_.ask->information(this, order_title,
                                  direction < 0 ? QStringLiteral("The first element of the list.")
                                                : QStringLiteral("The last element of the list."));
        return;
    }
    context_.ask->information(this, order_title,
                              direction < 0 ? QStringLiteral("Move to the left.") : QStringLiteral("Move to the right."));
    entry_images_admin->clear();
    // The swap is made in form_'s list and the field is then rebuilt from it, because write_form
    // stores the field's text and not the list.
    form_.swap_pictures(i, j);
    entry_images_admin->setText(stored_picture_text(form_.pictures()));
    // Standard output may be a closed pipe; the move goes on without its line.
    const QByteArray line = (entry_images_admin->text() + u'\n').toUtf8();
    if (std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout) != static_cast<std::size_t>(line.size()) ||
        std::fflush(stdout) != 0) {
        report_handler_error(direction < 0 ? "swap_before" : "swap_next",
                             QStringLiteral("cannot print the picture list: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        // A C stream keeps its error mark until it is cleared, so a failure now would otherwise
        // still mark the stream at the next move.
        std::clearerr(stdout);
    }
    write_form(store::change_kind::move);
    // write_form returns without reloading the list when a field is empty, the record may not be
    // written or the write fails, so it is reloaded here for those cases too.
    view_all_select_admin();
}

void editor_window::remove_image()
{
    if (!form_.chosen())
        return;
    // A record keeps at least one picture, which fill_out_admin and show_position rely on when
    // they take a picture from the list.
    if (form_.pictures().size() == 1) {
        context_.ask->information(this, remove_title, QStringLiteral("Cancel. The list contains one picture."));
        return;
    }
    if (title().isEmpty()) {
        context_.ask->information(this, remove_title, QStringLiteral("Choose a picture."));
        view_all_select_admin();
        return;
    }
    const bool yes = context_.ask->question(this, remove_title, QStringLiteral("Are you sure?"));
    const QString path = entry_image_admin->text();
    // The count over the stored picture lists decides what happens to the file. At 1 the picture
    // leaves the record and its file may go to the trash; at 2 it leaves the record but the file
    // stays, as something still lists it; at 0 nothing is removed.
    const int c = occurrences(store::string_of_pictures_database(), path);
    if (yes && c >= 1) {
        // Built from the record as it was read and not from the field, so pictures imported but
        // not yet stored do not slip into this write. If the path is listed twice, the first one
        // goes.
        picture_list shortened = read_picture_list(form_.chosen()->picture);
        const qsizetype at = shortened.indexOf(path);
        if (at < 0)
            return;
        if (!may_write_chosen(remove_title))
            return;
        shortened.removeAt(at);
        const QString picture = stored_picture_text(shortened);
        const form_texts now = texts();
        const stored_fields written = form_.fields_to_write(now, picture);
        // The file's name in the trash is chosen before the write and kept with the change, so
        // that its undo finds the file wherever a crash after the write may have left it.
        // Its size and SHA-256 go with it, so that undo puts back only these bytes.
        const QString trashed = c == 1 ? trash_name_for(path, QDateTime::currentDateTime()) : QString();
        const std::optional<trashed_bytes> bytes = c == 1 ? bytes_of_file(path) : std::nullopt;
        // When the picture is still listed elsewhere, the name, size and digest stay empty. An
        // empty name in the trash is how replay_change sees later that no file has to be moved.
        const store::trashed_file file{path, trashed, bytes ? bytes->size : std::nullopt, bytes ? bytes->sha256 : QByteArray()};
        // The record is written before the file goes, so a failed write loses no picture.
        const std::optional<store::write_result> result = write_or_tell({*context_.ask, this, "remove_image", remove_title}, [&] {
            return store::update_recorded(store::change_kind::removal, form_.chosen()->id, fields_as_read(*form_.chosen()),
                                          written, file);
        });
        if (!result)
            return;
        if (*result != store::write_result::written) {
            report_refused(*result, remove_title);
            return;
        }
        form_.follow_write(written, now, picture);
        // The field must lose the path before trash_when_free runs: held_by_open_editors reads
        // this text, and the picture would otherwise count as still held by this very window.
        entry_images_admin->setText(picture);
        context_.ask->information(this, remove_title, QStringLiteral("Picture removed successfully."));
        view_all_select_admin();
        if (c == 1)
            trash_when_free(path, trashed);
        return;
    }
    view_all_select_admin();
}

void editor_window::trash_when_free(const QString& path, const QString& trashed)
{
    // The started timer is copied into attempt and so measures from this moment across all tries.
    // The two paths are copied as well, since the caller's strings may be gone when a later try
    // runs.
    QElapsedTimer waited;
    waited.start();
    // One try now, and while another copy holds the lock, again every few milliseconds from
    // the event loop: the window answers while it waits.
    const auto attempt = [this, path, trashed, waited] {
        // The lock lives for one attempt and is not kept between two tries.
        const removal_lock lock(removal_lock::try_only{});
        if (lock.taken()) {
            // The holds are gathered afresh under the lock at each try, so a picture that an
            // editor began to use during the wait is taken into account. Once the lock was taken
            // there is no further try, whatever came of the move.
            if (const std::optional<trash_move> done = trash_if_unlisted(lock, path, trashed, held_by_open_editors()))
                report_kept(path, *done);
            return true;
        }
        // False asks for another try. When the waiting time is over the attempt gives up with true
        // and reports the file as kept; the record's change stands, as it was written before.
        if (waited.elapsed() < removal_wait_ms)
            return false;
        report_kept(path, {trash_move::outcome::refused, QStringLiteral("another copy of Kestrova is busy with the pictures")});
        return true;
    };
    if (attempt())
        return;
    // The timer is a child of the window, so the tries end when the window is deleted.
    auto* retry = new QTimer(this);
    retry->setInterval(20);
    connect(retry, &QTimer::timeout, this, [retry, attempt] {
        // Starts as true, so that an attempt ending in an exception under guarded stops the timer
        // and does not fail again every 20 milliseconds.
        bool done = true;
        guarded("remove_image", [&] { done = attempt(); });
        if (done)
            retry->deleteLater();
    });
    retry->start();
}

void editor_window::report_kept(const QString& path, const trash_move& done)
{
    // A moved file needs no word. A refused one is reported and also told to the user in a box,
    // while other outcomes are only reported.
    if (done.result == trash_move::outcome::moved)
        return;
    report_handler_error("remove_image", QStringLiteral("kept \"%1\": %2").arg(path, done.why));
    if (done.result == trash_move::outcome::refused)
        context_.ask->information(this, remove_title, QStringLiteral("The picture's file was kept: %1.").arg(done.why));
}

// --- The archive's history ---------------------------------------------------------------

void editor_window::undo_admin()
{
    replay_change(store::direction::undo);
}

void editor_window::redo_admin()
{
    replay_change(store::direction::redo);
}

// Undo and redo share this path: take the next change in the wanted direction, let the store
// replay it, then bring the list, the chosen record and the picture's file in line with it.
void editor_window::replay_change(store::direction way)
{
    const bool undo = way == store::direction::undo;
    const QString& box_title = undo ? undo_title : redo_title;
    if (store::without_history()) {
        context_.ask->information(this, box_title, history_off_text(way));
        return;
    }
    const std::optional<store::change> entry = undo ? store::next_undo() : store::next_redo();
    if (!entry) {
        context_.ask->information(this, box_title, nothing_label(way) + u'.');
        return;
    }
    // A change that cannot be replayed may be passed over, so that the ones before it can be.
    const auto offer_skip = [&](const QString& problem) {
        // Answer 0 is the first one offered, the skip; with another answer the change stays next
        // in the history. The skip is itself a write and is told like one if it fails.
        if (context_.ask->choose(this, box_title, refusal_text(replay_refusal::file, *entry, way, problem),
                                 {skip_answer, QStringLiteral("Cancel")}) == 0)
            write_or_tell({*context_.ask, this, undo ? "undo_admin" : "redo_admin", box_title}, [&] { return store::skip(*entry); });
    };
    // A change of a kind that is not known here is not replayed at all, only offered for skipping.
    if (entry->kind == store::change_kind::unknown) {
        offer_skip(unknown_kind_text(*entry));
        return;
    }
    // A removed picture's file comes back out of the trash within the undo's transaction, so
    // the record never lists a file that is not there.
    const bool file_back = undo && entry->kind == store::change_kind::removal && !entry->trashed.isEmpty();
    // Set once the file is back in its place, so that the handler of a later error knows whether
    // there is a file to return.
    bool moved_back = false;
    store::replay_result done;
    try {
        done = store::replay(*entry, way, [&] {
            if (file_back) {
                put_back_from_trash(entry->picture, entry->trashed, trashed_bytes{entry->trashed_size, entry->trashed_sha256});
                moved_back = true;
            }
        });
    } catch (const trash_problem& problem) {
        // Trouble with the trashed file could come up again at every try and block the changes
        // behind it, so skipping is offered. Other errors are only told, and the change can be
        // tried again.
        offer_skip(QString::fromUtf8(problem.what()));
        return;
    } catch (const std::exception& error) {
        // The file had left the trash before the replay failed. It goes back under the same name,
        // so that the record and the files agree again and a later undo can find it.
        if (moved_back)
            return_to_trash(entry->picture, entry->trashed);
        write_teller{*context_.ask, this, undo ? "undo_admin" : "redo_admin", box_title}.tell(error);
        return;
    }
    if (done.result != store::write_result::written) {
        // A history that moved on is named first, even if the record is gone or changed as well,
        // because the entry looked up above is then no longer the one to replay.
        const replay_refusal why = done.history_moved ? replay_refusal::history_moved
                                   : done.result == store::write_result::gone ? replay_refusal::gone
                                                                              : replay_refusal::changed;
        context_.ask->information(this, box_title, refusal_text(why, *entry, way));
        view_all_select_admin();
        return;
    }
    // Reloaded before the record is chosen, because choose_record looks for the id among the rows
    // of the list.
    view_all_select_admin();
    if (done.new_id)
        context_.ask->information(this, box_title, new_id_text(*entry, *done.id));
    if (done.id)
        choose_record(*done.id);
    // Made again, a removal again moves the file aside if nothing lists it, this form (now
    // showing the shortened record) included.
    if (!undo && entry->kind == store::change_kind::removal && !entry->trashed.isEmpty())
        trash_when_free(entry->picture, entry->trashed);
}

void editor_window::show_history_menu(QPoint at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu_history_admin"));
    name_for_readers(&menu, QStringLiteral("Undo and redo"));
    // Without an entry the action stays in the menu, disabled and with a label saying that there
    // is nothing to replay. The store is asked each time the menu opens, so the labels follow the
    // history.
    const auto add = [&](store::direction way, const std::optional<store::change>& entry, const QKeySequence& keys) {
        QAction* action = menu.addAction(entry ? replay_label(*entry, way) : nothing_label(way));
        action->setShortcut(keys);
        action->setEnabled(entry.has_value());
        return action;
    };
    const QAction* undo = add(store::direction::undo, store::next_undo(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    const QAction* redo = add(store::direction::redo, store::next_redo(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    menu.addSeparator();
    const ways_out_menu out = add_ways_out(menu, form_.chosen().has_value());
    // The change is made once the menu has closed, not from within its own event loop.
    const QAction* chosen = menu.exec(listbox_list_record_admin->viewport()->mapToGlobal(at));
    // A dismissed menu gives null, which matches none of the three branches. undo_admin and
    // redo_admin ask the store for the next change again and do not use the entry that the label
    // was made from.
    if (chosen == undo)
        guarded("undo_admin", [this] { undo_admin(); });
    else if (chosen == redo)
        guarded("redo_admin", [this] { redo_admin(); });
    else if (chosen)
        guarded("ways_out_admin", [&] { take_out(out, chosen, this, *context_.ask, form_.chosen()); });
}

void editor_window::choose_record(std::int64_t id)
{
    // An id that is not among the rows leaves the selection and the form as they are.
    for (int row = 0; row < rows_->rowCount(); ++row) {
        if (rows_->record_at(row).id != id)
            continue;
        const QModelIndex index = rows_->index(row);
        listbox_list_record_admin->scrollTo(index);
        listbox_list_record_admin->setCurrentIndex(index);
        // fill_out_admin reads the selected rows, so making the row current is not enough: it must
        // also be the one selected.
        listbox_list_record_admin->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        return;
    }
}

bool editor_window::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != image_label_admin)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event is a kind of drag-move event in Qt, so one cast serves both.
        // Answering true keeps the event from the label, and a drag is refused while an import
        // runs or when it carries no local file.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!importing() && !dropped_files(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = dropped_files(drop->mimeData());
        // Checked again at the drop, because the state may have changed since the last move of the
        // drag.
        if (importing() || files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // import_files only sets the import up and queues its start, so the drop is answered at
        // once and the program the files come from is not kept waiting.
        guarded("drop_images", [&] { import_files(files); });
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
