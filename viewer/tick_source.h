#pragma once

#include <functional>
#include <memory>

// A wait that ends in one call: a single-shot timer in the program, a hand-driven one in the
// tests, so that a slideshow is checked without waiting real seconds.
class tick_source {
public:
    virtual ~tick_source() = default;
    // Calls on_tick once, ms from now; a start while waiting begins the wait again.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
    // The wait last started, in milliseconds.
    virtual int interval() const = 0;

    std::function<void()> on_tick;
};

using tick_maker = std::function<std::unique_ptr<tick_source>()>;

// A tick_source on the event loop's own timer.
std::unique_ptr<tick_source> timer_ticks();
