#pragma once

// What the on-screen measurements share: keys sent through XTest as a keyboard would send
// them, pixels read back from the X server, the clock, and medians of what was measured.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using clock_type = std::chrono::steady_clock;

inline double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

inline void sleep_ms(double ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// One pixel of the screen as 0xRRGGBB.
inline unsigned long pixel_at(Display* display, Window root, int x, int y)
{
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value & 0xffffff;
}

// Milliseconds until the pixel at x,y passes the test, polled every millisecond; -1 after
// at_most.
template <class test>
double until_pixel(Display* display, Window root, int x, int y, test passes, clock_type::time_point since, double at_most)
{
    while (ms_since(since) < at_most) {
        if (passes(pixel_at(display, root, x, y)))
            return ms_since(since);
        sleep_ms(1);
    }
    return -1;
}

inline void press_key(Display* display, KeySym symbol)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
}

// Within 40 on each channel: a colour as the screen shows it after JPEG and scaling.
inline bool near(unsigned long seen, unsigned long colour)
{
    const auto close = [&](int shift) {
        return std::abs(static_cast<int>((seen >> shift) & 0xff) - static_cast<int>((colour >> shift) & 0xff)) <= 40;
    };
    return close(16) && close(8) && close(0);
}

struct figures {
    std::vector<double> values;
    void add(double ms) { values.push_back(ms); }
    double at(double fraction) const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? -1 : sorted[static_cast<std::size_t>(fraction * (sorted.size() - 1) + 0.5)];
    }
    double largest() const { return values.empty() ? -1 : *std::max_element(values.begin(), values.end()); }
};
