// The viewer's overlays on the picture area: the picture's information, the slideshow with its
// mark, the zoom percentage shown for a moment, and the grid of the record's thumbnails.
#include "viewer/viewer_window.h"

#include "store/archive_record.h"
#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/handler_guard.h"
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

QLabel* corner_label(const char* name, int font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(helvetica(font));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("QLabel { color: #ddd; background-color: rgba(20, 20, 20, 170); "
                                        "border-radius: 4px; padding: %1px %2px; }")
                             .arg(font / 4)
                             .arg(font / 2));
    label->hide();
    return label;
}

}  // namespace

void viewer_window::build_overlays()
{
    QWidget* area = image_label_select->parentWidget();
    const int pad = font_px(0.8);
    information_ = new information_panel(font_px(0.9), whole(88) - 2 * pad, area);
    information_->move(pad, pad);
    reader_ = new information_reader(this);
    connect(reader_, &information_reader::delivered, this,
            [this](const QString& path, const picture_information& information) {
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
    use_ticks(timer_ticks);

    grid_ = new picture_grid(QSize(whole(88), whole(59)), devicePixelRatioF(), area);
    connect(grid_, &picture_grid::leave, this, [this] { guarded("grid", [this] { leave_grid(); }); });
    connect(grid_, &picture_grid::chosen, this, [this](int p) { guarded("grid", [this, p] { show_position(p); }); });
    grid_->thumbnails()->use_decoded(
        [this](const QString& path) { return image_label_select->service().ready_picture(path); });
    connect(image_label_select, &picture_label::zoom_changed, this,
            [this] { guarded("zoom", [this] { show_zoom_percent(); }); });
}

void viewer_window::use_ticks(const tick_maker& make)
{
    slideshow_->use_ticks(make);
    zoom_percent_ticks_ = make();
    zoom_percent_ticks_->on_tick = [this] { label_zoom_percent->hide(); };
}

bool viewer_window::overlay_key(const QKeyEvent* event, bool in_description)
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

void viewer_window::toggle_information()
{
    if (information_->isVisible()) {
        information_->hide();
        return;
    }
    information_->show();
    information_->raise();
    ask_information();
}

void viewer_window::ask_information()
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

bool viewer_window::slideshow_running() const
{
    return slideshow_->running();
}

void viewer_window::stop_slideshow()
{
    slideshow_note_.clear();
    slideshow_->stop();
}

void viewer_window::toggle_slideshow()
{
    if (slideshow_->running()) {
        stop_slideshow();
        return;
    }
    if (!shown_)
        return;
    // Started at the last picture, the slideshow begins again at the first.
    const int n = static_cast<int>(read_picture_list(shown_->picture).size());
    if (position_ >= n && n > 1)
        show_position(1);
    slideshow_note_.clear();
    slideshow_->start();
}

void viewer_window::slideshow_step()
{
    if (!shown_ || !slideshow_->running())
        return;
    const picture_list pictures = read_picture_list(shown_->picture);
    const int n = static_cast<int>(pictures.size());
    int next = position_ + 1;
    QStringList gone;
    // A picture deleted or moved away while the slideshow runs is passed over and named.
    for (; next <= n && identify_file(pictures[next - 1]).size < 0; ++next) {
        report_handler_error("slideshow", QStringLiteral("%1 is gone; the slideshow goes on").arg(pictures[next - 1]));
        gone << QFileInfo(pictures[next - 1]).fileName();
    }
    if (next > n) {
        slideshow_->stop();
        return;
    }
    slideshow_note_ = gone.isEmpty() ? QString() : QStringLiteral("%1 is gone").arg(gone.join(QStringLiteral(", ")));
    show_position(next);
    slideshow_->wait_again();
    show_slideshow_mark();
}

void viewer_window::show_slideshow_mark()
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
    label_slideshow->move(whole(88) - pad - label_slideshow->width(), pad);
    label_slideshow->show();
    label_slideshow->raise();
}

void viewer_window::show_zoom_percent()
{
    label_zoom_percent->setText(QStringLiteral("%1 %").arg(image_label_select->zoom_percent()));
    label_zoom_percent->adjustSize();
    const int pad = font_px(0.8);
    label_zoom_percent->move(whole(88) - pad - label_zoom_percent->width(), whole(59) - pad - label_zoom_percent->height());
    label_zoom_percent->show();
    label_zoom_percent->raise();
    zoom_percent_ticks_->start(zoom_percent_ms);
}

void viewer_window::toggle_grid()
{
    if (grid_->isVisible()) {
        leave_grid();
        return;
    }
    if (!shown_)
        return;
    stop_slideshow();
    grid_->show_pictures(read_picture_list(shown_->picture), position_);
    grid_->show();
    grid_->raise();
    grid_->setFocus(Qt::OtherFocusReason);
}

void viewer_window::leave_grid()
{
    if (!grid_->isVisible())
        return;
    grid_->hide();
    setFocus(Qt::OtherFocusReason);
}
