// Measures stepping as a person sees it: a key is sent through XTest, as a keyboard would
// send it, and one pixel of the screen is read back every millisecond until it shows the
// colour of the picture the key leads to. Also sends the window-manager pings that tell
// whether the window answers while a picture is decoded.
//
//   kestrova_screen_step WINDOW X Y COLOURS [PACE_MS] [ROUNDS] [PARTS]
//
// WINDOW is the viewer's X window, showing picture 1 of a record whose pictures each show
// their own colour at X,Y (COLOURS: RRGGBB,RRGGBB,... in order). Prints one line per figure,
// and one line of every single value of each ("paced_step_values 41.0 39.2 ..."), so that
// figures measured in several blocks can be put together; with SCREEN_STEP_DEBUG set, every
// single value on standard error too. PARTS, a comma-separated list of ping, paced, cold,
// burst and zoom (all by default), are the parts measured; each begins and, but for zoom,
// ends at picture 1.
//
// Then zooms picture 1, a 6000 x 4000 photo fitted about the middle X,Y of the box, whose mark
// holds a patch of one-pixel squares 328,228 pixels from its middle at 100 %: 1 is pressed,
// and the time taken until the enlarged picture shows (the mark's colour 150 pixels left of
// the middle) and until the patch is sharp (black or white, not the grey of an enlargement);
// 0 goes back. Last, a drag at 100 % moves the picture by 3 pixels at a time, to and fro, and
// the time from each move until the patch shows it is a frame. The run ends zoomed, so that
// the memory read after it is the memory while zoomed.
//
//   kestrova_screen_step rows X Y RRGGBB RRGGBB [ROUNDS]
//
// With the chooser's list taking the keys and its first row chosen, Down and Up in turn, a
// second apart, each timed until X,Y shows the first picture of the row it leads to (the first
// colour for the first row, the second for the next).
//
//   kestrova_screen_step far X Y ENTRY_X ENTRY_Y ROW_X ROW_Y "TITLE=RRGGBB,..."
//
// For each record named: a click in the chooser's search entry (which empties it), its title
// typed, and a click on the first row of what the search leaves, timed from the click until
// X,Y shows the colour. Each is a record far from every row chosen before, so nothing of it
// was decoded ahead.
#include "bench/screen_x11.h"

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

struct screen {
    Display* display;
    Window root;
    Window window;
    int x, y;
    Atom protocols, ping;
    long last_ping = 0;

    unsigned long pixel() const { return pixel_at(x, y); }
    unsigned long pixel_at(int px, int py) const { return ::pixel_at(display, root, px, py); }

    void key(KeySym symbol) const { press_key(display, symbol); }

    void click(int px, int py) const
    {
        XTestFakeMotionEvent(display, -1, px, py, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
    }

    // Lower-case letters, digits and blanks, a key each.
    void type(const std::string& text) const
    {
        for (char c : text) {
            key(c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c)));
            sleep_ms(20);
        }
    }

    // Milliseconds until the pixel shows the colour, polled every millisecond; -1 after 20 s.
    double until_colour(unsigned long colour, clock_type::time_point since) const
    {
        return until_at(x, y, [&](unsigned long seen) { return ::near(seen, colour); }, since, 20000);
    }

    static bool near(unsigned long seen, unsigned long colour) { return ::near(seen, colour); }

    template <class test>
    double until_at(int px, int py, test passes, clock_type::time_point since, double at_most) const
    {
        return until_pixel(display, root, px, py, passes, since, at_most);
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

// Every value of a figure on one line, for a median over several blocks.
void print_all(const char* name, const figures& f)
{
    std::printf("%s_values", name);
    for (double v : f.values)
        std::printf(" %.1f", v);
    std::printf("\n");
}

int measure_steps(screen& s, int argc, char** argv)
{
    Display* display = s.display;
    std::vector<unsigned long> colours;
    std::stringstream list(argv[4]);
    for (std::string hex; std::getline(list, hex, ',');)
        colours.push_back(std::strtoul(hex.c_str(), nullptr, 16));
    const int n = static_cast<int>(colours.size());
    const double pace = argc > 5 ? std::atof(argv[5]) : 300;
    const int rounds = argc > 6 ? std::atoi(argv[6]) : 3;
    const std::string parts = "," + std::string(argc > 7 ? argv[7] : "ping,paced,cold,burst,zoom") + ",";
    const auto measures = [&](const char* part) { return parts.find("," + std::string(part) + ",") != std::string::npos; };
    const auto colour_of = [&](int position) { return colours[static_cast<std::size_t>(position - 1)]; };

    if (s.until_colour(colour_of(1), clock_type::now()) < 0) {
        std::fprintf(stderr, "picture 1 is not on screen at %d,%d\n", s.x, s.y);
        return 1;
    }
    sleep_ms(1500);

    figures idle_ping;
    for (int i = 0; i < 10 && measures("ping"); ++i)
        idle_ping.add(s.ping_answer());

    // At a person's pace: forward to the last picture and back, round after round.
    figures paced;
    int at = 1;
    for (int round = 0; round < rounds && measures("paced"); ++round) {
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

    // End and Home, each a second after the last key (the first and the last picture are
    // decoded ahead meanwhile, where a build does that). Then the same jumps with a ping sent
    // while the picture is decoded.
    figures cold, busy_ping;
    for (figures* measured : {&cold, &busy_ping}) {
        for (int i = 0; i < 6 && measures("cold"); ++i) {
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
    for (int i = 0; i < 5 && n >= 6 && measures("burst"); ++i) {
        sleep_ms(1500);
        const auto start = clock_type::now();
        for (int k = 0; k < 5; ++k)
            s.key(XK_Right);
        burst.add(s.until_colour(colour_of(6), start));
        s.key(XK_Home);
        s.until_colour(colour_of(1), clock_type::now());
    }

    // Zoom to 100 % and back, at picture 1, its neighbours decoded ahead meanwhile.
    figures zoom_first, zoom_sharp, drag_frames;
    // Left of the middle: the chooser stays open over the right half of the box.
    const int first_x = s.x - 150, patch_x = s.x + 328, patch_y = s.y + 228;
    const auto sharp = [](unsigned long seen) {
        const auto far = [&](int shift) { return std::abs(static_cast<int>((seen >> shift) & 0xff) - 128) > 70; };
        return far(16) && far(8) && far(0);
    };
    const int zoom_rounds = 10;
    for (int i = 0; i < zoom_rounds && measures("zoom"); ++i) {
        sleep_ms(1500);
        const auto start = clock_type::now();
        s.key(XK_1);
        const double first = s.until_at(first_x, s.y, [&](unsigned long seen) { return screen::near(seen, colour_of(1)); }, start, 3000);
        if (first < 0)
            break;  // a build that does not zoom
        zoom_first.add(first);
        zoom_sharp.add(s.until_at(patch_x, patch_y, sharp, start, 20000));
        if (i + 1 == zoom_rounds)
            break;
        s.key(XK_0);
        s.until_at(first_x, s.y, [&](unsigned long seen) { return !screen::near(seen, colour_of(1)); }, clock_type::now(), 3000);
    }
    if (!zoom_first.values.empty()) {
        // Pressed away from the patch, so that the pointer never covers the pixel polled.
        XTestFakeMotionEvent(display, -1, s.x - 200, s.y - 200, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XFlush(display);
        sleep_ms(100);
        unsigned long shown = s.pixel_at(patch_x, patch_y);
        for (int i = 0; i < 120; ++i) {
            const auto start = clock_type::now();
            XTestFakeRelativeMotionEvent(display, i % 2 ? -3 : 3, 0, 0);
            XFlush(display);
            const double frame = s.until_at(patch_x, patch_y, [&](unsigned long seen) { return seen != shown; }, start, 1000);
            drag_frames.add(frame);
            shown = s.pixel_at(patch_x, patch_y);
        }
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
    }

    if (std::getenv("SCREEN_STEP_DEBUG")) {
        for (const figures* f : {&paced, &cold, &burst, &idle_ping, &busy_ping, &zoom_first, &zoom_sharp, &drag_frames}) {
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
    std::printf("zoom_first_frame_median_ms %.1f\nzoom_sharp_median_ms %.1f\n", zoom_first.at(0.5), zoom_sharp.at(0.5));
    std::printf("drag_frame_median_ms %.1f\ndrag_frame_p90_ms %.1f\n", drag_frames.at(0.5), drag_frames.at(0.9));
    print_all("paced_step", paced);
    print_all("cold_showing", cold);
    print_all("five_keys", burst);
    print_all("ping_idle", idle_ping);
    print_all("ping_during_decode", busy_ping);
    print_all("zoom_first_frame", zoom_first);
    print_all("zoom_sharp", zoom_sharp);
    print_all("drag_frame", drag_frames);
    return 0;
}

void print_values(const figures& f)
{
    if (!std::getenv("SCREEN_STEP_DEBUG"))
        return;
    for (double v : f.values)
        std::fprintf(stderr, "%.1f ", v);
    std::fprintf(stderr, "\n");
}

int measure_rows(const screen& s, unsigned long first, unsigned long next, int rounds)
{
    figures shown;
    sleep_ms(1500);
    for (int i = 0; i < rounds; ++i) {
        for (bool down : {true, false}) {
            const auto start = clock_type::now();
            s.key(down ? XK_Down : XK_Up);
            shown.add(s.until_colour(down ? next : first, start));
            sleep_ms(1000);
        }
    }
    print_values(shown);
    print_all("next_row", shown);
    std::printf("next_row_median_ms %.1f\nnext_row_p90_ms %.1f\n", shown.at(0.5), shown.at(0.9));
    return 0;
}

int measure_far(const screen& s, int entry_x, int entry_y, int row_x, int row_y, const std::string& records)
{
    figures shown;
    std::stringstream list(records);
    for (std::string record; std::getline(list, record, ',');) {
        const std::size_t split = record.find('=');
        const unsigned long colour = std::strtoul(record.c_str() + split + 1, nullptr, 16);
        s.click(entry_x, entry_y);
        sleep_ms(200);
        s.type(record.substr(0, split));
        sleep_ms(1000);
        const auto start = clock_type::now();
        s.click(row_x, row_y);
        shown.add(s.until_colour(colour, start));
        sleep_ms(1000);
    }
    print_values(shown);
    print_all("far_record", shown);
    std::printf("far_record_median_ms %.1f\nfar_record_max_ms %.1f\n", shown.at(0.5), shown.largest());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool stepping = mode != "rows" && mode != "far";
    const int needed = mode == "far" ? 9 : mode == "rows" ? 6 : 5;
    if (argc < needed) {
        std::fprintf(stderr,
                     "usage: %s WINDOW X Y RRGGBB,RRGGBB,... [PACE_MS] [ROUNDS] [PARTS]\n"
                     "       %s rows X Y RRGGBB RRGGBB [ROUNDS]\n"
                     "       %s far X Y ENTRY_X ENTRY_Y ROW_X ROW_Y TITLE=RRGGBB,...\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // X and Y follow the window or the mode alike.
    const Window window = stepping ? static_cast<Window>(std::strtoul(argv[1], nullptr, 0)) : None;
    screen s{display, DefaultRootWindow(display), window, std::atoi(argv[2]), std::atoi(argv[3]), XInternAtom(display, "WM_PROTOCOLS", False),
             XInternAtom(display, "_NET_WM_PING", False)};
    // The answer to a ping goes to the root window, for those who watch its structure.
    XSelectInput(display, s.root, StructureNotifyMask | SubstructureNotifyMask);
    int result = 0;
    if (mode == "rows")
        result = measure_rows(s, std::strtoul(argv[4], nullptr, 16), std::strtoul(argv[5], nullptr, 16),
                              argc > 6 ? std::atoi(argv[6]) : 5);
    else if (mode == "far")
        result = measure_far(s, std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), argv[8]);
    else
        result = measure_steps(s, argc, argv);
    XCloseDisplay(display);
    return result;
}
