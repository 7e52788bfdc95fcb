/*
 * Builds the viewer window and moves it between the pictures of one record. A choice arrives
 * through viewer_hub, which hands the record to show_record; show_position then serves later moves
 * within that record, and both end in show_picture. Keys come in by two ways, eventFilter for the
 * child widgets and keyPressEvent for the window itself, and both try zoom, overlays and steps in
 * that order. Sizes derive from unit_, one 128th of the screen width, which must be set before the
 * build methods run.
 */
#include "viewer/viewer_window.h"

#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/centring.h"
#include "ui/handler_guard.h"
#include "ui/long_texts.h"
#include "ui/text_box.h"
#include "ui/widget_building.h"
#include "ui/window_rule.h"
#include "viewer/record_chooser.h"

#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>

namespace {

const QString start_picture_path = QStringLiteral("image/moon_przyciety.1.2.jpg");

// However long a title, the description and the buttons below it stay on the screen.
constexpr int title_lines = 3;
// No more of a title than this can fill those lines; the rest is never laid out.
constexpr qsizetype title_prefix = 2000;
constexpr qsizetype tooltip_length = 10000;

// The title broken into at most max_lines lines of the given width (anywhere, when a word is
// longer than a line), the last line elided when the title goes on.
QString bounded_title(const QString& title, const QFont& font, int width, int max_lines)
{
    // Cut before simplified(), so a huge title costs no more than its first 2000 characters.
    // simplified() also turns line breaks into spaces, leaving the breaks to the layout below.
    const QString text = title.left(title_prefix).simplified();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qsizetype last_start = 0;
    qsizetype end = 0;
    for (int i = 0; i < max_lines; ++i) {
        QTextLine line = layout.createLine();
        // The text ran out before max_lines was reached.
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line; textLength is right only after it.
        line.setLineWidth(width);
        last_start = line.textStart();
        end = line.textStart() + line.textLength();
        lines << text.mid(last_start, line.textLength()).trimmed();
    }
    layout.endLayout();
    // The title goes on if the lines ended early or the prefix cut it. With lines ending at 90 of
    // 120 characters, the last line is made again from its start to the end of the text and elided
    // to the width. The added ellipsis marks a title cut at the prefix even when the rest of the
    // text fits.
    if (!lines.isEmpty() && (end < text.size() || title.size() > title_prefix))
        lines.last() = QFontMetrics(font).elidedText(text.mid(last_start) + QChar(0x2026), Qt::ElideRight, width);
    return lines.join(u'\n');
}

}  // namespace

// Null once the viewer last opened is destroyed. The cast is unchecked, so current_viewer must be
// given nothing but a viewer_window.
viewer_window* viewer_hub::viewer() const
{
    return static_cast<viewer_window*>(current_viewer.data());
}

// opened_from is a plain pointer and cannot be tested for a destroyed widget here: the caller has
// to pass null once that viewer is gone, which leads to the viewer opened last.
bool viewer_hub::show_choice(const archive_record& record, QWidget* opened_from, const QStringList& beside)
{
    auto* shown_in = opened_from ? static_cast<viewer_window*>(opened_from) : viewer();
    if (!shown_in)
        return false;
    shown_in->show_record(record, beside);
    return true;
}

viewer_window::viewer_window(app_context context, viewer_hub& hub) : context_(context), hub_(hub)
{
    setObjectName(QStringLiteral("full_window"));
    const QSize screen = screen_size(context.root);
    // Placed as every other window is: its frame's corner at 0,0, so the title bar with its
    // close control stays on the screen.
    resize(screen);
    move(0, 0);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("viewer_window { background-color: #222; }"));
    // A screen 1920 px wide gives a unit of 15 px, so the picture box of 88 x 59 units is 1320 x
    // 885 px.
    unit_ = screen.width() / 128.0;
    open_child_window(context.root, this);
    // The newest viewer replaces the one before it as the place for choices that have no viewer of
    // their own.
    hub_.current_viewer = this;

    // The grid keeps its natural size in the top-left corner: an empty last row and column
    // take what the screen has to spare.
    auto* grid = tight_grid(this);
    // The widgets take columns 0 and 1 and rows 0 to 3, the picture frame spanning rows 1 to 3, so
    // column 2 and row 4 are the empty ones.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
    // The order matters: the overlays lie on the picture label, and naming and event filters need
    // every widget to exist.
    build_title();
    build_picture_area();
    build_right_column();
    build_button_strip();
    build_overlays();
    build_ways_out();
    name_for_readers_and_keys();

    setFocusPolicy(Qt::StrongFocus);
    show();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void viewer_window::build_title()
{
    auto* frame_title = new QFrame(this);
    frame_title->setObjectName(QStringLiteral("frame_title"));
    auto* label_title = new QLabel(QStringLiteral("Kestrova"), frame_title);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setFont(helvetica(font_px(2)));
    label_title->setStyleSheet(QStringLiteral("background-color: #222;"));
    label_title->setAlignment(Qt::AlignCenter);
    auto* layout = tight_grid(frame_title);
    layout->setContentsMargins(0, font_px(1), 0, font_px(1));
    layout->addWidget(label_title, 0, 0);
    // Spans both columns, so the title is centred over the picture and the text together.
    window_grid()->addWidget(frame_title, 0, 0, 1, 2, Qt::AlignHCenter);
}

// Two labels share one grid cell: the start picture, visible until a record is chosen, and the
// record's picture, hidden until then. show_picture swaps them.
void viewer_window::build_picture_area()
{
    auto* frame_image_select = coloured_frame("frame_image_select", this, QStringLiteral("#222"));
    // The box is 88 x 59 units; the label that holds it is that size truncated to whole pixels.
    const QSize box(whole(88), whole(59));
    auto* area = tight_grid(frame_image_select);

    label_image_select = new QLabel(frame_image_select);
    label_image_select->setObjectName(QStringLiteral("label_image_select"));
    label_image_select->setFixedSize(box);
    label_image_select->setStyleSheet(QStringLiteral("background-color: #222;"));
    const shown_picture start = load_stretched(start_picture_path, box, devicePixelRatioF());
    // A start picture that cannot be loaded is reported and its label stays empty; the window
    // opens all the same.
    if (start.ok())
        label_image_select->setPixmap(QPixmap::fromImage(start.image));
    else
        report_handler_error("open_window", QStringLiteral("cannot show %1: %2").arg(start_picture_path, start.problem));
    area->addWidget(label_image_select, 0, 0);

    image_label_select = new picture_label(box, frame_image_select);
    image_label_select->setObjectName(QStringLiteral("image_label_select"));
    image_label_select->set_zoomable(true);
    image_label_select->hide();
    area->addWidget(image_label_select, 0, 0);

    auto* grid = window_grid();
    // Spanning three rows keeps the tall picture from stretching row 1 alone, so the buttons in
    // row 2 can sit beside it, close under the description.
    place(grid, frame_image_select, 1, 0, font_px(1), 0, 3, 1, Qt::AlignCenter);
}

void viewer_window::build_right_column()
{
    auto* frame_right = coloured_frame("frame_right", this, QStringLiteral("#222"));
    frame_right->setFixedWidth(whole(36));
    auto* column = tight_grid(frame_right);

    label_title_record = new QLabel(frame_right);
    label_title_record->setObjectName(QStringLiteral("label_title_record"));
    label_title_record->setFont(helvetica(font_px(1.5)));
    label_title_record->setStyleSheet(QStringLiteral("background-color: #222;"));
    // A title holding something like <b> is shown as written, not read as markup.
    label_title_record->setTextFormat(Qt::PlainText);
    column->addWidget(label_title_record, 0, 0, Qt::AlignTop);

    textbox_record = new text_box(frame_right);
    textbox_record->setObjectName(QStringLiteral("textbox_record"));
    textbox_record->setFixedSize(whole(36), whole(51));
    textbox_record->setFont(helvetica(font_px(1.2)));
    textbox_record->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textbox_record->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #222; border-radius: 0; }"));
    column->addWidget(textbox_record, 1, 0);
    // The box keeps its fixed height and the row adds font_px(1) above and below it: with a unit
    // of 15 px, 765 + 2 * 15 = 795.
    column->setRowMinimumHeight(1, whole(51) + 2 * font_px(1));

    window_grid()->addWidget(frame_right, 1, 1, Qt::AlignTop);
}

void viewer_window::build_button_strip()
{
    auto* frame_buttons = coloured_frame("frame_buttons", this, QStringLiteral("#222"));
    auto* strip = tight_grid(frame_buttons);
    const int pad = font_px(1);
    const int font = font_px(1);

    auto make_button = [&](const char* name, const char* text, int width, const char* hover) {
        auto* button = new QPushButton(QString::fromLatin1(text), frame_buttons);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedWidth(width);
        button->setFont(helvetica(font));
        // Reached by Tab, but not taken by a click, so a click leaves the arrow keys stepping.
        button->setFocusPolicy(Qt::TabFocus);
        button->setStyleSheet(button_style(QStringLiteral("#222"), QString::fromLatin1(hover), QString(), 5, font));
        return button;
    };

    button_select = make_button("button_select", "Select", whole(4), "#444");
    button_before = make_button("button_before", "<<", whole(2), "#444");
    label_number_image = new QLabel(QStringLiteral("Images"), frame_buttons);
    label_number_image->setObjectName(QStringLiteral("label_number_image"));
    label_number_image->setFixedWidth(whole(4));
    label_number_image->setFont(helvetica(font));
    label_number_image->setAlignment(Qt::AlignCenter);
    label_number_image->setStyleSheet(QStringLiteral("background-color: #222; border-radius: 5px;"));
    button_next = make_button("button_next", ">>", whole(2), "#444");
    button_close = make_button("button_close", "Close", whole(4), "green");

    place(strip, button_select, 0, 0, pad, 0);
    strip->addWidget(button_before, 0, 1);
    place(strip, label_number_image, 0, 2, pad, 0);
    strip->addWidget(button_next, 0, 3);
    place(strip, button_close, 0, 4, pad, 0);
    window_grid()->addWidget(frame_buttons, 2, 1, Qt::AlignTop | Qt::AlignHCenter);

    steps_ = new step_controls(button_before, label_number_image, button_next, this);
    // The comparison with next_target only picks the name under which a failure is reported: at
    // picture 2 of 5, a step to 3 runs as forward_img and a step to 1 as back_img.
    connect(steps_, &step_controls::step_to, this, [this](int p) {
        const bool forward = steps_->state().next_target == p;
        guarded(forward ? "forward_img" : "back_img", [&] {
            // Stopped here and not in show_position, because turn_picture also uses that method
            // and does not end a slideshow.
            stop_slideshow();
            show_position(p);
        });
    });
    connect_guarded(button_select, &QPushButton::clicked, this, "select", &viewer_window::select);
    connect_guarded(button_close, &QPushButton::clicked, this, "close_full_window", &viewer_window::close_full_window);
}

void viewer_window::name_for_readers_and_keys()
{
    name_for_readers(label_image_select, QStringLiteral("Picture"), QStringLiteral("No record chosen yet"));
    name_for_readers(label_title_record, QStringLiteral("Title"), QString());
    name_for_readers(textbox_record, QStringLiteral("Description"));
    name_for_readers(button_before, QStringLiteral("Previous picture"));
    name_for_readers(button_next, QStringLiteral("Next picture"));
    keyboard_friendly(this);
    // The step keys work wherever the focus is in the viewer, the description box keeping the
    // arrows and Home and End for its own cursor.
    for (QWidget* widget : {static_cast<QWidget*>(textbox_record), static_cast<QWidget*>(button_select),
                            static_cast<QWidget*>(button_before), static_cast<QWidget*>(button_next),
                            static_cast<QWidget*>(button_close)})
        widget->installEventFilter(this);
}

// Sees the keys of the description box and the buttons before they do. Returning true keeps a key
// from the widget; handing it to QWidget::eventFilter lets the widget have it.
bool viewer_window::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool in_description = watched == textbox_record;
    // The description box keeps every key it types or selects with.
    if (!in_description && zoom_key(static_cast<QKeyEvent*>(event)))
        return true;
    if (overlay_key(static_cast<QKeyEvent*>(event), in_description))
        return true;
    const bool cursor_key = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
    // In the description box Left moves the cursor, while Page Down and Escape still act on the
    // viewer.
    if ((in_description && cursor_key) || !step_key(key))
        return QWidget::eventFilter(watched, event);
    press_step_key(key);
    return true;
}

// Has to name the same keys as the switch in press_step_key: a key named here but not handled
// there would be swallowed without effect.
bool viewer_window::step_key(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

void viewer_window::press_step_key(int key)
{
    const step_state& at = steps_->state();
    // The first Escape ends a slideshow, the next closes the viewer; any step ends it too.
    if (key == Qt::Key_Escape && slideshow_running()) {
        stop_slideshow();
        return;
    }
    // Runs before the key is looked at, so even Right on the last picture, which leads nowhere,
    // ends a slideshow.
    stop_slideshow();
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        if (button_before->isEnabled())
            button_before->click();
        break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        if (button_next->isEnabled())
            button_next->click();
        break;
    case Qt::Key_Home:
        // The first picture, when "<<" could lead there.
        if (button_before->isEnabled() && at.back_target > 0)
            guarded("back_img", [this] { show_position(1); });
        break;
    case Qt::Key_End:
        // The last position is the length of the list, read again from the record: seven pictures
        // lead to show_position(7).
        if (button_next->isEnabled() && at.next_target > 0 && shown_)
            guarded("forward_img", [this] { show_position(static_cast<int>(read_picture_list(shown_->picture).size())); });
        break;
    case Qt::Key_Escape:
        button_close->click();
        break;
    default:
        break;
    }
}

// The cast holds because the constructor gives the window its grid before any build method asks
// for it.
QGridLayout* viewer_window::window_grid() const
{
    return static_cast<QGridLayout*>(layout());
}

// Begins each record at its first picture. shown_ is replaced before the picture appears, as later
// steps, turns and exports work from it.
void viewer_window::show_record(const archive_record& record, const QStringList& beside)
{
    stop_slideshow();
    shown_ = record;
    // Kept beyond this call, since show_picture adds these paths to the neighbours for each
    // picture of the record.
    beside_ = beside;
    show_title(record.title);
    // Nothing typed into the box is stored, so what it is not given is not kept either.
    show_bounded(textbox_record, record.content);
    const picture_list pictures = read_picture_list(record.picture);
    steps_->show(position_state(1, static_cast<int>(pictures.size())));
    show_picture(pictures, 1);
}

void viewer_window::show_title(const QString& title)
{
    label_title_record->setText(bounded_title(title, label_title_record->font(), whole(36), title_lines));
    // The label shows three lines at most, so the tooltip and the accessible description carry the
    // longer text. A title of 12000 characters is cut to 10000 and an ellipsis.
    const QString whole_title =
        title.size() <= tooltip_length ? title : title.left(tooltip_length) + QChar(0x2026);
    label_title_record->setToolTip(whole_title);
    label_title_record->setAccessibleDescription(whole_title);
}

// Does nothing before a record is chosen. The list is read again from the record, so the caller
// needs to know just a position.
void viewer_window::show_position(int p)
{
    if (!shown_)
        return;
    const picture_list pictures = read_picture_list(shown_->picture);
    const int n = static_cast<int>(pictures.size());
    // Out of range positions go to the nearest end: with five pictures, 0 becomes 1 and 9 becomes
    // 5.
    p = std::clamp(p, 1, n);
    steps_->show(position_state(p, n));
    show_picture(pictures, p);
}

// p counts from 1 and must lie within the list, which show_position ensures by clamping. An open
// grid is left first, as it would cover the new picture.
void viewer_window::show_picture(const picture_list& pictures, int p)
{
    leave_grid();
    label_image_select->hide();
    // The size is passed without truncation: on a screen 1366 px wide it is about 939.1 x 629.6,
    // while the label itself is 939 x 629.
    image_label_select->show_file(pictures[p - 1], QSizeF(88 * unit_, 59 * unit_), "resize_select",
                                  neighbours_of(pictures, p) + beside_);
    image_label_select->set_position(p, static_cast<int>(pictures.size()));
    image_label_select->show();
    current_path_ = pictures[p - 1];
    position_ = p;
    // Comes last, after the path and the position of the new picture are stored.
    ask_information();
}

void viewer_window::select()
{
    // The chooser is given this viewer, so that its choice can come back to the window it was
    // opened from.
    new record_chooser(context_, hub_, this);
}

void viewer_window::close_full_window()
{
    close();
    restore_main_window(context_.root);
}

// Before a record is chosen the zoomable label is hidden, so zoom keys are not taken and go on to
// the other handlers.
bool viewer_window::zoom_key(const QKeyEvent* event)
{
    return image_label_select->isVisible() && image_label_select->zoom_key(event->key(), event->modifiers());
}

// Handles keys while the window itself has the focus, in the same order as eventFilter. The false
// says that the key was not typed in the description box, so all overlay keys count.
void viewer_window::keyPressEvent(QKeyEvent* event)
{
    if (zoom_key(event))
        return;
    if (overlay_key(event, false))
        return;
    if (step_key(event->key())) {
        press_step_key(event->key());
        return;
    }
    QWidget::keyPressEvent(event);
}
