// The viewer's overlays on the picture area: the picture's information, the slideshow with its
// mark, the zoom percentage shown for a moment, and the grid of the record's thumbnails.
#include "viewer/viewer_overlays.h"

#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/handler_guard.h"
#include "ui/picture_label.h"
#include "pictures/picture_service.h"
#include "viewer/information_panel.h"
#include "viewer/information_reader.h"
#include "viewer/picture_grid.h"
#include "viewer/slideshow.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>

namespace {

// How long the zoom percentage stays after the last change of zoom.
constexpr int zoom_percent_ms = 1200;

// Makes a hidden text mark to lie on the picture; the caller fills, sizes and places it before
// showing it. The padding follows the font by integer division: a font of 18 px gives 4 px above
// and below and 9 px at the sides.
QLabel* corner_label(const char* name, int font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(helvetica(font));
    label->setTextFormat(Qt::PlainText);
    // Clicks and drags pass through the mark to what lies under it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("QLabel { color: #ddd; background-color: rgba(20, 20, 20, 170); "
                                        "border-radius: 4px; padding: %1px %2px; }")
                             .arg(font / 4)
                             .arg(font / 2));
    label->hide();
    return label;
}

}  // namespace

// The overlays become children of the picture's parent, beside the picture and not inside it.
// Their coordinates therefore start at the corner of that area, and each is raised when shown so
// that it lies above the picture.
viewer_overlays::viewer_overlays(QWidget* window, picture_label* picture, double unit, std::function<void(int)> show_position)
    : QObject(window), window_(window), picture_(picture), unit_(unit), show_position_(std::move(show_position))
{
    QWidget* area = picture_->parentWidget();
    const int pad = font_px(0.8);
    information_ = new information_panel(font_px(0.9), whole(88) - 2 * pad, area);
    information_->move(pad, pad);
    reader_ = new information_reader(this);
    connect(reader_, &information_reader::delivered, this,
            [this](const QString& path, const picture_information& information) {
                // The answer comes by signal and may arrive after another picture is on show or
                // the panel is closed. An answer for any path but the current one is dropped, so
                // the panel does not describe the wrong picture.
                if (path == current_path_ && information_->isVisible())
                    information_->show_information(information);
            });

    label_slideshow = corner_label("label_slideshow", font_px(0.8), area);
    name_for_readers(label_slideshow, QStringLiteral("Slideshow"));
    slideshow_ = new slideshow(this);
    connect(slideshow_, &slideshow::next_due, this, [this] { guarded("slideshow", [this] { slideshow_step(); }); });
    connect(slideshow_, &slideshow::changed, this, [this] { guarded("slideshow", [this] { show_slideshow_mark(); }); });

    label_zoom_percent = corner_label("label_zoom_percent", font_px(1.2), area);
    name_for_readers(label_zoom_percent, QStringLiteral("Zoom"));
    // Has to follow the making of slideshow_ and label_zoom_percent: use_ticks calls the first,
    // and the callback it sets hides the second.
    use_ticks(timer_ticks);

    grid_ = new picture_grid(QSize(whole(88), whole(59)), window_->devicePixelRatioF(), area);
    connect(grid_, &picture_grid::leave, this, [this] { guarded("grid", [this] { leave_grid(); }); });
    connect(grid_, &picture_grid::chosen, this, [this](int p) { guarded("grid", [this, p] { show_position_(p); }); });
    grid_->thumbnails()->use_decoded(
        [this](const QString& path) { return picture_->service().ready_picture(path); });
    connect(picture_, &picture_label::zoom_changed, this,
            [this] { guarded("zoom", [this] { show_zoom_percent(); }); });
}

// The callback belongs to the tick source, so a new source needs it set again. The slideshow gets
// a source from the same maker.
void viewer_overlays::use_ticks(const tick_maker& make)
{
    slideshow_->use_ticks(make);
    zoom_percent_ticks_ = make();
    zoom_percent_ticks_->on_tick = [this] { label_zoom_percent->hide(); };
}

// F5 is tested before in_description and the modifiers, so neither holds it back. A key counts as
// taken even when its action changes nothing, such as g while there are no pictures.
bool viewer_overlays::take_key(const QKeyEvent* event, bool in_description)
{
    const int key = event->key();
    if (key == Qt::Key_F5) {
        guarded("slideshow", [this] { toggle_slideshow(); });
        return true;
    }
    if (in_description || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    switch (key) {
    case Qt::Key_I:
        guarded("picture_information", [this] { toggle_information(); });
        return true;
    case Qt::Key_G:
        guarded("grid", [this] { toggle_grid(); });
        return true;
    case Qt::Key_BracketLeft:
        guarded("slideshow", [this] { slideshow_->halve(); });
        return true;
    case Qt::Key_BracketRight:
        guarded("slideshow", [this] { slideshow_->double_interval(); });
        return true;
    case Qt::Key_Space:
        // Space presses a focused button unless a slideshow runs.
        if (!slideshow_->running())
            return false;
        guarded("slideshow", [this] { slideshow_->toggle_pause(); });
        return true;
    default:
        return false;
    }
}

void viewer_overlays::toggle_information()
{
    if (information_->isVisible()) {
        information_->hide();
        return;
    }
    // Shown before asking, because ask_information returns at once while the panel is hidden.
    information_->show();
    information_->raise();
    ask_information();
}

// Runs when the panel opens and again for each picture shown, so an open panel follows the viewer.
// While the panel is hidden, nothing is requested from the reader.
void viewer_overlays::ask_information()
{
    if (!information_->isVisible())
        return;
    if (current_path_.isEmpty()) {
        information_->show_information({{}, QStringLiteral("No record chosen yet.")});
        return;
    }
    information_->show_reading();
    reader_->request(current_path_);
}

bool viewer_overlays::slideshow_running() const
{
    return slideshow_->running();
}

void viewer_overlays::stop_slideshow()
{
    // Cleared with the slideshow, so that the next one does not start with an old note in its
    // mark.
    slideshow_note_.clear();
    slideshow_->stop();
}

void viewer_overlays::toggle_slideshow()
{
    if (slideshow_->running()) {
        stop_slideshow();
        return;
    }
    if (pictures_.isEmpty())
        return;
    // Started at the last picture, the slideshow begins again at the first.
    const int n = static_cast<int>(pictures_.size());
    // At 5 of 5 the show goes back to 1 before it starts; a record with a single picture is left
    // as it is.
    if (position_ >= n && n > 1)
        show_position_(1);
    slideshow_note_.clear();
    slideshow_->start();
}

// Finds the next file that exists, shows it and starts the next wait. At picture 2 of 5 with the
// third file gone, next goes from 3 to 4, the note names the third file and picture 4 is shown.
void viewer_overlays::slideshow_step()
{
    if (pictures_.isEmpty() || !slideshow_->running())
        return;
    // A copy: the step below shows another picture, which replaces the list.
    const picture_list pictures = pictures_;
    const int n = static_cast<int>(pictures.size());
    int next = position_ + 1;
    QStringList gone;
    // A picture deleted or moved away while the slideshow runs is passed over and named.
    for (; next <= n && identify_file(pictures[next - 1]).size < 0; ++next) {
        report_handler_error("slideshow", QStringLiteral("%1 is gone; the slideshow goes on").arg(pictures[next - 1]));
        gone << QFileInfo(pictures[next - 1]).fileName();
    }
    // Reached from the last picture, or when every file after the present one is gone: the
    // slideshow ends and the picture on show stays.
    if (next > n) {
        slideshow_->stop();
        return;
    }
    // Set on each step, so a step that passes over nothing also removes the note of the step
    // before.
    slideshow_note_ = gone.isEmpty() ? QString() : QStringLiteral("%1 is gone").arg(gone.join(QStringLiteral(", ")));
    show_position_(next);
    // The new wait begins after the call that shows the picture, so the time that call takes does
    // not shorten the wait.
    slideshow_->wait_again();
    // The note may have changed while pause and interval did not, so the mark is written again
    // here.
    show_slideshow_mark();
}

void viewer_overlays::show_slideshow_mark()
{
    if (!slideshow_->running()) {
        label_slideshow->hide();
        return;
    }
    QString text = slideshow_mark_text(slideshow_->seconds(), slideshow_->paused());
    QString description = slideshow_description(slideshow_->seconds(), slideshow_->paused());
    if (!slideshow_note_.isEmpty()) {
        text += QStringLiteral(" · ") + slideshow_note_;
        description += QStringLiteral("; ") + slideshow_note_;
    }
    label_slideshow->setText(text);
    label_slideshow->setAccessibleDescription(description);
    label_slideshow->adjustSize();
    const int pad = font_px(0.8);
    // The right edge stays one pad inside the 88 units whatever the text: with a unit of 15 px and
    // a pad of 12, a mark 100 px wide starts at 1320 - 12 - 100 = 1208. adjustSize has to come
    // first, as the width is read here.
    label_slideshow->move(whole(88) - pad - label_slideshow->width(), pad);
    label_slideshow->show();
    label_slideshow->raise();
}

void viewer_overlays::show_zoom_percent()
{
    label_zoom_percent->setText(QStringLiteral("%1 %").arg(picture_->zoom_percent()));
    label_zoom_percent->adjustSize();
    const int pad = font_px(0.8);
    label_zoom_percent->move(whole(88) - pad - label_zoom_percent->width(), whole(59) - pad - label_zoom_percent->height());
    label_zoom_percent->show();
    label_zoom_percent->raise();
    // Starting again while a wait runs begins it anew, so during a series of zoom steps the label
    // stays until 1200 ms after the last one.
    zoom_percent_ticks_->start(zoom_percent_ms);
}

void viewer_overlays::toggle_grid()
{
    if (grid_->isVisible()) {
        leave_grid();
        return;
    }
    if (pictures_.isEmpty())
        return;
    // Ended before the grid opens, so that no slideshow step changes the picture behind it.
    stop_slideshow();
    grid_->show_pictures(pictures_, position_);
    grid_->show();
    grid_->raise();
    grid_->setFocus(Qt::OtherFocusReason);
}

void viewer_overlays::leave_grid()
{
    // Without this test, a call with no grid open would take the focus from whatever has it, such
    // as a button reached by Tab.
    if (!grid_->isVisible())
        return;
    grid_->hide();
    window_->setFocus(Qt::OtherFocusReason);
}

// p counts from 1 and must lie within the list: p = 3 takes pictures[2]. The path is stored before
// ask_information, which requests the information for current_path_.
void viewer_overlays::picture_shown(const picture_list& pictures, int p)
{
    pictures_ = pictures;
    current_path_ = pictures[p - 1];
    position_ = p;
    ask_information();
}
