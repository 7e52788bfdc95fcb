#pragma once

#include "store/archive_record.h"
#include "viewer/tick_source.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class information_panel;
class information_reader;
class picture_grid;
class picture_label;
class slideshow;
class QKeyEvent;
class QLabel;
class QWidget;

// The viewer's overlays on its picture area: the picture's information (i), the slideshow with
// its mark (F5), the zoom percentage shown for a moment, and the grid of the record's thumbnails
// (g). The viewer tells them which picture it shows; they ask it to show another.
class viewer_overlays : public QObject {
    Q_OBJECT
public:
    // picture: the viewer's picture, whose parent is the area the overlays lie on; unit: one
    // 128th of the screen width; show_position: shows picture p of the record on show.
    viewer_overlays(QWidget* window, picture_label* picture, double unit, std::function<void(int)> show_position);

    // Picture p of the record's pictures is on show now.
    void picture_shown(const picture_list& pictures, int p);

    // i, F5, [, ], g, Space while a slideshow runs; in the description box only F5. Returns
    // whether the key was one of them.
    bool take_key(const QKeyEvent* event, bool in_description);

    // A person's step, choice or Escape ends a slideshow.
    void stop_slideshow();
    bool slideshow_running() const;
    void leave_grid();

    // The timers of the slideshow and of the zoom percentage; tests drive them by hand.
    void use_ticks(const tick_maker& make);

private:
    void toggle_information();
    void ask_information();
    void toggle_slideshow();
    // The slideshow's step: the next picture whose file is there, the ones gone reported.
    void slideshow_step();
    void show_slideshow_mark();
    void show_zoom_percent();
    void toggle_grid();
    int whole(double k) const { return static_cast<int>(k * unit_); }
    int font_px(double k) const { return qRound(k * unit_); }

    QWidget* window_;
    picture_label* picture_;
    double unit_;
    std::function<void(int)> show_position_;

    picture_list pictures_;  // the pictures of the record on show, empty before any choice
    QString current_path_;   // the file of the picture on show
    int position_ = 0;       // its position in the record, 0 before any choice

    information_panel* information_ = nullptr;
    information_reader* reader_ = nullptr;
    slideshow* slideshow_ = nullptr;
    QString slideshow_note_;  // what happened on the slideshow's last step, when worth saying
    QLabel* label_slideshow = nullptr;
    QLabel* label_zoom_percent = nullptr;
    std::unique_ptr<tick_source> zoom_percent_ticks_;
    picture_grid* grid_ = nullptr;
};
