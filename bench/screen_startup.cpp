// Measures start-up as a person sees it: from the moment the program is started until its main
// window shows its wallpaper on the screen, read back from the X server every millisecond.
//
//   kestrova_screen_startup marks FOLDER BINARY
//
// Starts BINARY in FOLDER, finds its main window (titled Kestrova, 740 x 566) once it has
// settled, and prints the points of the wallpaper it watches, with their colours, as
// "X,Y,RRGGBB X,Y,RRGGBB ...": a grid over the wallpaper, less the points whose colour the
// screen shows there without the window as well.
//
//   kestrova_screen_startup once FOLDER BINARY MARK...
//
// Waits until no mark shows its colour, starts BINARY in FOLDER and prints the ms until every
// mark does (-1 after 30 s); then ends the program and waits until its window is gone.
#include "bench/screen_x11.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int window_width = 740, window_height = 566;
// The wallpaper's place in the window: 700 x 467 inside a padding of 20.
constexpr int wallpaper_left = 20, wallpaper_top = 20, wallpaper_width = 700, wallpaper_height = 467;

struct mark {
    int x, y;
    unsigned long colour;
};

pid_t start_program(const char* folder, const char* binary)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder) != 0)
            _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Ends the program; one that is still there two seconds after SIGTERM gets SIGKILL.
void stop_program(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    const auto start = clock_type::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (ms_since(start) > 2000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        sleep_ms(5);
    }
}

// A viewable window anywhere under parent with this title and size.
Window find_window(Display* display, Window parent, const char* title)
{
    Window root_return, parent_return, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width == window_width && attributes.height == window_height)
            found = children[i];
        if (name)
            XFree(name);
        if (found == None)
            found = find_window(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

bool all_shown(Display* display, Window root, const std::vector<mark>& marks)
{
    // The first mark alone until it shows: one read a millisecond while the program starts.
    for (const mark& m : marks)
        if (!near(pixel_at(display, root, m.x, m.y), m.colour))
            return false;
    return true;
}

bool none_shown(Display* display, Window root, const std::vector<mark>& marks)
{
    for (const mark& m : marks)
        if (near(pixel_at(display, root, m.x, m.y), m.colour))
            return false;
    return true;
}

int print_marks(Display* display, Window root, const char* folder, const char* binary)
{
    const pid_t pid = start_program(folder, binary);
    Window window = None;
    const auto start = clock_type::now();
    while (window == None && ms_since(start) < 30000) {
        sleep_ms(50);
        window = find_window(display, root, "Kestrova");
    }
    if (window == None) {
        stop_program(pid);
        std::fprintf(stderr, "no main window of %s\n", binary);
        return 1;
    }
    sleep_ms(2000);
    std::vector<mark> marks;
    for (int row = 1; row <= 3; ++row) {
        for (int column = 1; column <= 4; ++column) {
            const int x = wallpaper_left + wallpaper_width * column / 5;
            const int y = wallpaper_top + wallpaper_height * row / 4;
            int on_root_x = 0, on_root_y = 0;
            Window child;
            XTranslateCoordinates(display, window, root, x, y, &on_root_x, &on_root_y, &child);
            marks.push_back({on_root_x, on_root_y, pixel_at(display, root, on_root_x, on_root_y)});
        }
    }
    stop_program(pid);
    sleep_ms(1000);
    std::string line;
    int kept = 0;
    for (const mark& m : marks) {
        if (near(pixel_at(display, root, m.x, m.y), m.colour))
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s%d,%d,%06lx", kept++ ? " " : "", m.x, m.y, m.colour);
        line += text;
    }
    if (kept < 3) {
        std::fprintf(stderr, "the wallpaper of %s shows too few points unlike the screen without it\n", binary);
        return 1;
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

int time_once(Display* display, Window root, const char* folder, const char* binary, const std::vector<mark>& marks)
{
    const auto cleared = clock_type::now();
    while (!none_shown(display, root, marks)) {
        if (ms_since(cleared) > 5000) {
            std::fprintf(stderr, "the wallpaper is on screen before the program starts\n");
            return 1;
        }
        sleep_ms(10);
    }
    const auto start = clock_type::now();
    const pid_t pid = start_program(folder, binary);
    double shown = -1;
    while (ms_since(start) < 30000) {
        if (all_shown(display, root, marks)) {
            shown = ms_since(start);
            break;
        }
        sleep_ms(1);
    }
    stop_program(pid);
    const auto gone = clock_type::now();
    while (!none_shown(display, root, marks) && ms_since(gone) < 5000)
        sleep_ms(10);
    std::printf("%.1f\n", shown);
    return shown < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 4 || (mode != "marks" && mode != "once") || (mode == "once" && argc < 5)) {
        std::fprintf(stderr, "usage: %s marks FOLDER BINARY\n       %s once FOLDER BINARY X,Y,RRGGBB...\n", argv[0], argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    if (mode == "marks")
        return print_marks(display, root, argv[2], argv[3]);
    std::vector<mark> marks;
    for (int i = 4; i < argc; ++i) {
        mark m{};
        if (std::sscanf(argv[i], "%d,%d,%lx", &m.x, &m.y, &m.colour) == 3)
            marks.push_back(m);
    }
    return time_once(display, root, argv[2], argv[3], marks);
}
