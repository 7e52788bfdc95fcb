// Measures stepping as a person sees it: a key is sent through XTest, as a keyboard would
// send it, and one pixel of the screen is read back every millisecond until it shows the
// colour of the picture the key leads to. Also sends the window-manager pings that tell
// whether the window answers while a picture is decoded.
//
//   kestrova_screen_step WINDOW X Y COLOURS [PACE_MS] [ROUNDS]
//
// WINDOW is the viewer's X window, showing picture 1 of a record whose pictures each show
// their own colour at X,Y (COLOURS: RRGGBB,RRGGBB,... in order). Prints one line per figure;
// with SCREEN_STEP_DEBUG set, every single value too, on standard error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

void sleep_ms(double ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

struct screen {
    Display* display;
    Window root;
    Window window;
    int x, y;
    Atom protocols, ping;
    long last_ping = 0;

    unsigned long pixel() const
    {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value & 0xffffff;
    }

    void key(KeySym symbol) const
    {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
    }

    // Milliseconds until the pixel shows the colour, polled every millisecond; -1 after 20 s.
    double until_colour(unsigned long colour, clock_type::time_point since) const
    {
        while (ms_since(since) < 20000) {
            const unsigned long seen = pixel();
            const auto near = [&](int shift) {
                return std::abs(static_cast<int>((seen >> shift) & 0xff) - static_cast<int>((colour >> shift) & 0xff)) <= 40;
            };
            if (near(16) && near(8) && near(0))
                return ms_since(since);
            sleep_ms(1);
        }
        return -1;
    }

    // Milliseconds until the window answers a ping; -1 after 20 s.
    double ping_answer()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = ++last_ping;
        event.xclient.data.l[2] = static_cast<long>(window);
        const auto start = clock_type::now();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        while (ms_since(start) < 20000) {
            while (XPending(display)) {
                XEvent reply;
                XNextEvent(display, &reply);
                if (reply.type == ClientMessage && reply.xclient.data.l[0] == static_cast<long>(ping) &&
                    reply.xclient.data.l[1] == last_ping)
                    return ms_since(start);
            }
            pollfd wait{ConnectionNumber(display), POLLIN, 0};
            poll(&wait, 1, 1);
        }
        return -1;
    }
};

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WINDOW X Y RRGGBB,RRGGBB,... [PACE_MS] [ROUNDS]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    screen s{display, DefaultRootWindow(display), static_cast<Window>(std::strtoul(argv[1], nullptr, 0)),
             std::atoi(argv[2]), std::atoi(argv[3]), XInternAtom(display, "WM_PROTOCOLS", False),
             XInternAtom(display, "_NET_WM_PING", False)};
    // The answer to a ping goes to the root window, for those who watch its structure.
    XSelectInput(display, s.root, StructureNotifyMask | SubstructureNotifyMask);
    std::vector<unsigned long> colours;
    std::stringstream list(argv[4]);
    for (std::string hex; std::getline(list, hex, ',');)
        colours.push_back(std::strtoul(hex.c_str(), nullptr, 16));
    const int n = static_cast<int>(colours.size());
    const double pace = argc > 5 ? std::atof(argv[5]) : 300;
    const int rounds = argc > 6 ? std::atoi(argv[6]) : 3;
    const auto colour_of = [&](int position) { return colours[static_cast<std::size_t>(position - 1)]; };

    if (s.until_colour(colour_of(1), clock_type::now()) < 0) {
        std::fprintf(stderr, "picture 1 is not on screen at %d,%d\n", s.x, s.y);
        return 1;
    }
    sleep_ms(1500);

    figures idle_ping;
    for (int i = 0; i < 10; ++i)
        idle_ping.add(s.ping_answer());

    // At a person's pace: forward to the last picture and back, round after round.
    figures paced;
    int at = 1;
    for (int round = 0; round < rounds; ++round) {
        for (int direction : {+1, -1}) {
            for (int i = 1; i < n; ++i) {
                at += direction;
                const auto start = clock_type::now();
                s.key(direction > 0 ? XK_Right : XK_Left);
                paced.add(s.until_colour(colour_of(at), start));
                sleep_ms(pace - ms_since(start));
            }
        }
    }

    // A picture not decoded ahead: End and Home jump past the neighbours. Then the same jumps
    // with a ping sent while the picture is decoded.
    figures cold, busy_ping;
    for (figures* measured : {&cold, &busy_ping}) {
        for (int i = 0; i < 6; ++i) {
            const bool to_end = at == 1;
            at = to_end ? n : 1;
            const auto start = clock_type::now();
            s.key(to_end ? XK_End : XK_Home);
            if (measured == &busy_ping) {
                sleep_ms(20);
                busy_ping.add(s.ping_answer());
            }
            const double shown = s.until_colour(colour_of(at), start);
            if (measured == &cold)
                cold.add(shown);
            sleep_ms(1000);
        }
    }

    // Five keys back to back from the first picture: until the sixth is on screen.
    figures burst;
    if (at != 1) {
        s.key(XK_Home);
        s.until_colour(colour_of(1), clock_type::now());
    }
    for (int i = 0; i < 5 && n >= 6; ++i) {
        sleep_ms(1500);
        const auto start = clock_type::now();
        for (int k = 0; k < 5; ++k)
            s.key(XK_Right);
        burst.add(s.until_colour(colour_of(6), start));
        s.key(XK_Home);
        s.until_colour(colour_of(1), clock_type::now());
    }

    if (std::getenv("SCREEN_STEP_DEBUG")) {
        for (const figures* f : {&paced, &cold, &burst, &idle_ping, &busy_ping}) {
            for (double v : f->values)
                std::fprintf(stderr, "%.1f ", v);
            std::fprintf(stderr, "\n");
        }
    }
    std::printf("paced_step_median_ms %.1f\npaced_step_p90_ms %.1f\npaced_steps %zu\n", paced.at(0.5), paced.at(0.9),
                paced.values.size());
    std::printf("cold_showing_median_ms %.1f\n", cold.at(0.5));
    std::printf("five_keys_median_ms %.1f\n", burst.at(0.5));
    std::printf("ping_idle_median_ms %.1f\n", idle_ping.at(0.5));
    std::printf("ping_during_decode_median_ms %.1f\nping_during_decode_max_ms %.1f\n", busy_ping.at(0.5),
                busy_ping.largest());
    XCloseDisplay(display);
    return 0;
}
