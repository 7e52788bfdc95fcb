// Measures the viewer's overlays as a person sees them: keys go through XTest, as a keyboard
// would send them, and pixels of the screen are read back every millisecond.
//
//   kestrova_screen_overlays slideshow X Y COLOURS TRACE RUNS
//
// The viewer shows picture 1 of a record whose pictures each show their own colour at X,Y
// (COLOURS: RRGGBB,... in order). F5 starts the slideshow and [ twice brings its interval to
// 1 s; each picture after the first is timed until it shows at X,Y. The program, run with
// KESTROVA_TRACE_SLIDESHOW set, wrote into the file TRACE the moment each picture was due; each
// picture's lateness is the time it showed less the nearest of those moments. The slideshow
// stops after the last picture; F5 runs it again from the first, RUNS times in all.
//
//   kestrova_screen_overlays visible X0 Y0 DX DY COLOURS
//
// With the grid on screen and settled: the cells after the first (0-based, ten a row, cell i's
// middle at X0 + (i % 10) DX, Y0 + (i / 10) DY) that show their picture's colour, as a list;
// then the colour the first cell shows (RRGGBB), which holds the picture on show, drawn as the
// selected one.
//
//   kestrova_screen_overlays grid X0 Y0 DX DY COLOURS CELLS
//
// g pressed, and the time until every cell of the list CELLS shows its colour.
//
//   kestrova_screen_overlays panel X Y ROUNDS
//
// i pressed, and the time until the pixel at X,Y (inside where the information panel lands)
// is no longer what it was; i again hides the panel. The first round, which reads the
// picture's information, is not counted: the figure is for a picture already shown.
//
// Each prints one line per figure ("name value"); with SCREEN_STEP_DEBUG set, every value too,
// on standard error.
#include "bench/screen_x11.h"

#include <X11/keysym.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The same clock as the program's trace: milliseconds of the monotonic clock.
double now_ms()
{
    return std::chrono::duration<double, std::milli>(clock_type::now().time_since_epoch()).count();
}

std::vector<unsigned long> colour_list(const std::string& text)
{
    std::vector<unsigned long> colours;
    std::stringstream list(text);
    for (std::string hex; std::getline(list, hex, ',');)
        colours.push_back(std::strtoul(hex.c_str(), nullptr, 16));
    return colours;
}

struct screen {
    Display* display;
    Window root;

    unsigned long pixel_at(int x, int y) const { return ::pixel_at(display, root, x, y); }
    void key(KeySym symbol) const { press_key(display, symbol); }

    template <class test>
    double until(int x, int y, test passes, clock_type::time_point since, double at_most) const
    {
        return until_pixel(display, root, x, y, passes, since, at_most);
    }
};

// A figure's median, p90, largest and count, one line each.
void print_figures(const figures& f, const char* name)
{
    if (std::getenv("SCREEN_STEP_DEBUG")) {
        std::fprintf(stderr, "%s:", name);
        for (double v : f.values)
            std::fprintf(stderr, " %.1f", v);
        std::fprintf(stderr, "\n");
    }
    std::printf("%s_median_ms %.1f\n%s_p90_ms %.1f\n%s_max_ms %.1f\n%s_count %zu\n", name, f.at(0.5), name, f.at(0.9),
                name, f.largest(), name, f.values.size());
}

std::vector<double> due_moments(const std::string& trace)
{
    std::vector<double> due;
    std::ifstream file(trace);
    for (std::string line; std::getline(file, line);)
        if (line.rfind("slideshow_due_ms ", 0) == 0)
            due.push_back(std::atof(line.c_str() + 17));
    return due;
}

int measure_slideshow(const screen& s, int x, int y, const std::vector<unsigned long>& colours, const std::string& trace,
                      int runs)
{
    const int n = static_cast<int>(colours.size());
    std::vector<double> shown_at;
    figures gaps;  // between two pictures shown, less the interval
    for (int run = 0; run < runs; ++run) {
        if (s.until(x, y, [&](unsigned long seen) { return near(seen, colours[0]); }, clock_type::now(), 5000) < 0)
            s.key(XK_Home);
        sleep_ms(1500);
        s.key(XK_F5);
        if (run == 0) {
            sleep_ms(100);
            s.key(XK_bracketleft);
            sleep_ms(100);
            s.key(XK_bracketleft);
        }
        double before = -1;
        for (int p = 2; p <= n; ++p) {
            const auto colour = colours[static_cast<std::size_t>(p - 1)];
            if (s.until(x, y, [&](unsigned long seen) { return near(seen, colour); }, clock_type::now(), 10000) < 0) {
                std::fprintf(stderr, "picture %d never showed in the slideshow\n", p);
                return 1;
            }
            const double at = now_ms();
            shown_at.push_back(at);
            if (before >= 0)
                gaps.add(at - before - 1000);
            before = at;
        }
        // The slideshow stops by itself a second after the last picture.
        sleep_ms(1500);
    }
    const std::vector<double> due = due_moments(trace);
    if (due.empty()) {
        std::fprintf(stderr, "no moments in %s: was KESTROVA_TRACE_SLIDESHOW set?\n", trace.c_str());
        return 1;
    }
    figures late;
    for (double at : shown_at) {
        const double nearest = *std::min_element(due.begin(), due.end(), [at](double a, double b) {
            return std::abs(at - a) < std::abs(at - b);
        });
        late.add(at - nearest);
    }
    print_figures(late, "slideshow_late");
    print_figures(gaps, "slideshow_gap_over_interval");
    return 0;
}

struct cells {
    int x0, y0, dx, dy;
    int x(int i) const { return x0 + (i % 10) * dx; }
    int y(int i) const { return y0 + (i / 10) * dy; }
};

int list_visible(const screen& s, const cells& grid, const std::vector<unsigned long>& colours)
{
    std::string shown;
    for (int i = 1; i < static_cast<int>(colours.size()); ++i) {
        if (grid.y(i) >= DisplayHeight(s.display, DefaultScreen(s.display)))
            break;
        if (near(s.pixel_at(grid.x(i), grid.y(i)), colours[static_cast<std::size_t>(i)]))
            shown += (shown.empty() ? "" : ",") + std::to_string(i);
    }
    std::printf("%s\n%06lx\n", shown.c_str(), s.pixel_at(grid.x(0), grid.y(0)));
    return 0;
}

// g, then the time until each cell listed shows its thumbnail: each cell is polled until it
// does, the slowest giving the figure.
int measure_grid(const screen& s, const cells& grid, const std::vector<unsigned long>& colours, const std::string& list)
{
    std::vector<int> waiting;
    std::stringstream in(list);
    for (std::string cell; std::getline(in, cell, ',');)
        waiting.push_back(std::atoi(cell.c_str()));
    const auto start = clock_type::now();
    s.key(XK_g);
    while (!waiting.empty() && ms_since(start) < 30000) {
        std::erase_if(waiting, [&](int i) { return near(s.pixel_at(grid.x(i), grid.y(i)), colours[static_cast<std::size_t>(i)]); });
        if (!waiting.empty())
            sleep_ms(1);
    }
    std::printf("%.1f\n", waiting.empty() ? ms_since(start) : -1.0);
    return 0;
}

int measure_panel(const screen& s, int x, int y, int rounds)
{
    figures shown;
    for (int round = 0; round <= rounds; ++round) {
        sleep_ms(round == 0 ? 1000 : 600);
        const unsigned long before = s.pixel_at(x, y);
        const auto start = clock_type::now();
        s.key(XK_i);
        // The panel's dark background over the picture moves the pixel far from what it was.
        const double ms = s.until(x, y, [&](unsigned long seen) { return !near(seen, before); }, start, 5000);
        if (ms < 0) {
            std::fprintf(stderr, "the panel never showed at %d,%d\n", x, y);
            return 1;
        }
        if (round > 0)
            shown.add(ms);
        // Read in full before it is hidden: the first time, the worker reads the information.
        sleep_ms(round == 0 ? 1500 : 300);
        s.key(XK_i);
        s.until(x, y, [&](unsigned long seen) { return seen == before; }, clock_type::now(), 3000);
    }
    print_figures(shown, "panel");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const int needed = mode == "slideshow" ? 7 : mode == "visible" ? 7 : mode == "grid" ? 8 : mode == "panel" ? 5 : 99;
    if (argc < needed) {
        std::fprintf(stderr,
                     "usage: %s slideshow X Y RRGGBB,... TRACE RUNS\n"
                     "       %s visible X0 Y0 DX DY RRGGBB,...\n"
                     "       %s grid X0 Y0 DX DY RRGGBB,... CELLS\n"
                     "       %s panel X Y ROUNDS\n",
                     argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const screen s{display, DefaultRootWindow(display)};
    const auto number = [&](int i) { return std::atoi(argv[i]); };
    int result = 0;
    if (mode == "slideshow") {
        result = measure_slideshow(s, number(2), number(3), colour_list(argv[4]), argv[5], number(6));
    } else if (mode == "panel") {
        result = measure_panel(s, number(2), number(3), number(4));
    } else {
        const cells grid{number(2), number(3), number(4), number(5)};
        const auto colours = colour_list(argv[6]);
        result = mode == "visible" ? list_visible(s, grid, colours) : measure_grid(s, grid, colours, argv[7]);
    }
    XCloseDisplay(display);
    return result;
}
