#pragma once

#include "viewer/tick_source.h"

#include <QObject>
#include <QString>

#include <memory>

// The slideshow's rules: the interval halves down to 1 s and doubles up to 60 s.
inline constexpr int slideshow_start_seconds = 4;
int halved_interval(int seconds);
int doubled_interval(int seconds);
// The mark in the picture area's corner, and what a screen reader says of it.
QString slideshow_mark_text(int seconds, bool paused);
QString slideshow_description(int seconds, bool paused);

// Asks for the next picture every interval while it runs. Each wait starts when the picture
// before it is shown, so a change of interval or a resume gives the picture on show a whole
// new interval.
class slideshow : public QObject {
    Q_OBJECT
public:
    explicit slideshow(QObject* parent = nullptr);

    void use_ticks(const tick_maker& make);

    void start();
    void stop();
    void toggle_pause();
    void halve();
    void double_interval();
    // The next picture is on show: its interval begins.
    void wait_again();

    bool running() const { return running_; }
    bool paused() const { return paused_; }
    int seconds() const { return seconds_; }

signals:
    // The interval is over: time for the next picture.
    void next_due();
    // Started, stopped, paused, resumed or a new interval: the mark follows.
    void changed();

private:
    void set_seconds(int seconds);

    std::unique_ptr<tick_source> ticks_;
    bool running_ = false;
    bool paused_ = false;
    int seconds_ = slideshow_start_seconds;
};
