/*
 * Keeps the slideshow's state (running, paused, seconds per picture) and turns ticks from a
 * replaceable source into next_due signals. Starting, resuming and changing the interval all go
 * through wait_again, which starts a wait only while the show runs unpaused. The caller must also
 * call it once the next picture is on show. The free functions work out the intervals and the
 * texts from their arguments alone.
 */
#include "viewer/slideshow.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// With KESTROVA_TRACE_SLIDESHOW set, each wait writes the moment its picture is due, in
// milliseconds of the monotonic clock, so that a measurement from outside the program can
// tell how late the picture reached the screen.
void trace_due(int ms)
{
    // The environment is read once, at the first wait; setting the variable later has no effect.
    static const bool tracing = qEnvironmentVariableIsSet("KESTROVA_TRACE_SLIDESHOW");
    if (!tracing)
        return;
    const auto now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch());
    std::fprintf(stderr, "slideshow_due_ms %.1f\n", now.count() + ms);
    // Flushed so that a program reading the output gets the line before the picture is due.
    std::fflush(stderr);
}

}  // namespace

int halved_interval(int seconds)
{
    // Whole seconds, rounded down: from 60 the steps are 30, 15, 7, 3, 1, and 1 stays 1.
    return std::max(1, seconds / 2);
}

int doubled_interval(int seconds)
{
    // From 4 the steps are 8, 16, 32, 60; the last is cut from 64.
    return std::min(60, seconds * 2);
}

QString slideshow_mark_text(int seconds, bool paused)
{
    return paused ? QStringLiteral("Slideshow paused") : QStringLiteral("Slideshow %1 s").arg(seconds);
}

QString slideshow_description(int seconds, bool paused)
{
    if (paused)
        return QStringLiteral("The slideshow is paused; Space resumes it");
    return seconds == 1 ? QStringLiteral("A slideshow runs, a new picture every second")
                        : QStringLiteral("A slideshow runs, a new picture every %1 seconds").arg(seconds);
}

slideshow::slideshow(QObject* parent) : QObject(parent)
{
    use_ticks(timer_ticks);
}

void slideshow::use_ticks(const tick_maker& make)
{
    // Replaces the earlier source. The new one isn't started here, so a show already running waits
    // for the next wait_again.
    ticks_ = make();
    ticks_->on_tick = [this] { emit next_due(); };
}

void slideshow::start()
{
    // Both flags must be set before wait_again, which does nothing otherwise. Starting a running
    // show begins a fresh wait at the interval last chosen.
    running_ = true;
    paused_ = false;
    wait_again();
    emit changed();
}

void slideshow::stop()
{
    if (!running_)
        return;
    running_ = false;
    paused_ = false;
    ticks_->stop();
    emit changed();
}

void slideshow::toggle_pause()
{
    if (!running_)
        return;
    paused_ = !paused_;
    if (paused_)
        ticks_->stop();
    else
        wait_again();
    emit changed();
}

void slideshow::halve()
{
    set_seconds(halved_interval(seconds_));
}

void slideshow::double_interval()
{
    set_seconds(doubled_interval(seconds_));
}

void slideshow::wait_again()
{
    if (running_ && !paused_) {
        ticks_->start(seconds_ * 1000);
        trace_due(seconds_ * 1000);
    }
}

void slideshow::set_seconds(int seconds)
{
    // At either limit the interval stays the same, so the current wait goes on undisturbed and no
    // change is announced.
    if (seconds == seconds_)
        return;
    seconds_ = seconds;
    // While stopped or paused this only leaves the new interval for the next start or resume.
    wait_again();
    emit changed();
}
