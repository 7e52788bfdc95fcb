#pragma once

#include "ui/app_context.h"
#include "ui/picture_label.h"
#include "ui/stepping.h"
#include "viewer/tick_source.h"
#include "viewer/viewer_hub.h"

#include <QWidget>

#include <memory>
#include <optional>

class information_panel;
class information_reader;
class picture_grid;
class slideshow;
class QGridLayout;
class QLabel;
class QPushButton;
class text_box;

// The full-screen viewer. Everything in it is measured in unit, one 128th of the screen
// width: widget sizes are truncated to whole pixels (int(k * unit)), fonts and paddings are
// rounded to the nearest pixel. The record it shows is chosen in a record chooser.
class viewer_window : public QWidget {
    Q_OBJECT
public:
    viewer_window(app_context context, viewer_hub& hub);

    double unit() const { return unit_; }

    // A choice in a chooser: the record's title, description and first picture.
    // beside: pictures of other records that a person may choose next, decoded ahead.
    void show_record(const archive_record& record, const QStringList& beside = {});

    void select();
    void close_full_window();

    // The timers of the slideshow and of the zoom percentage; tests drive them by hand.
    void use_ticks(const tick_maker& make);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_title();
    void build_picture_area();
    void build_right_column();
    void build_button_strip();
    void name_for_readers_and_keys();
    static bool step_key(int key);
    // + = - 0 1 and Shift with an arrow zoom and pan the picture on show.
    bool zoom_key(const QKeyEvent* event);
    // Left/PageUp and Right/PageDown press "<<" and ">>", Home and End go to the first and
    // last picture, Escape presses Close; a key whose button is disabled does nothing.
    void press_step_key(int key);
    // Shows picture p of the record this viewer shows (the handler of ">>" and "<<").
    void show_position(int p);
    // Shows picture p of the list; its neighbours are decoded ahead.
    void show_picture(const picture_list& pictures, int p);
    // At most a few lines of the title; the whole title as tooltip and description.
    void show_title(const QString& title);

    // Over the picture area: the picture's information (i), the slideshow's mark, the zoom
    // percentage and the grid of thumbnails (viewer_overlays.cpp).
    void build_overlays();
    // i, F5, [, ], g, Space while a slideshow runs; in the description box only F5. Returns
    // whether the key was one of them.
    bool overlay_key(const QKeyEvent* event, bool in_description);
    void toggle_information();
    void ask_information();
    void toggle_slideshow();
    // The slideshow's step: the next picture whose file is there, the ones gone reported.
    void slideshow_step();
    void show_slideshow_mark();
    void show_zoom_percent();
    // A person's step, choice or Escape ends a slideshow.
    void stop_slideshow();
    bool slideshow_running() const;
    // g: the record's pictures as thumbnails over the picture area, and back.
    void toggle_grid();
    void leave_grid();

    // Ctrl+E and the window's menu (right button or the menu key): the ways out of the archive
    // for the record on show (viewer_ways_out.cpp).
    void build_ways_out();
    void show_ways_out_menu(QPoint at);

    QGridLayout* window_grid() const;
    int whole(double k) const { return static_cast<int>(k * unit_); }
    int font_px(double k) const { return qRound(k * unit_); }

    app_context context_;
    viewer_hub& hub_;
    double unit_ = 0;
    // The record on show here; each viewer steps through its own.
    std::optional<archive_record> shown_;
    QStringList beside_;

    QLabel* label_image_select = nullptr;
    picture_label* image_label_select = nullptr;
    QLabel* label_title_record = nullptr;
    text_box* textbox_record = nullptr;
    QPushButton* button_select = nullptr;
    QPushButton* button_before = nullptr;
    QLabel* label_number_image = nullptr;
    QPushButton* button_next = nullptr;
    QPushButton* button_close = nullptr;
    step_controls* steps_ = nullptr;

    QString current_path_;  // the file of the picture on show
    int position_ = 0;      // its position in the record, 0 before any choice
    information_panel* information_ = nullptr;
    information_reader* reader_ = nullptr;
    slideshow* slideshow_ = nullptr;
    QString slideshow_note_;  // what happened on the slideshow's last step, when worth saying
    QLabel* label_slideshow = nullptr;
    QLabel* label_zoom_percent = nullptr;
    std::unique_ptr<tick_source> zoom_percent_ticks_;
    picture_grid* grid_ = nullptr;
};
