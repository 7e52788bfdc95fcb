#pragma once

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

// The program's worker threads, in one registry. Each kind of work has one pool, sized from one
// budget of cores, and every pool ends in one order when the program leaves (leave_workers).

enum class work_kind {
    display,     // the pictures a window waits for or may ask for next, and their zoomed parts
    thumbnails,  // the grid's thumbnails
    background,  // the database check, the copy at close, the trash's sweep, picture information
};

// How many threads each kind may run at once on a machine of `cores`, from one budget. Display
// decodes have one thread, so they never take every core from an import or the thumbnails.
// Thumbnails take a thread a core while nothing else runs (a grid fills as fast as the machine
// decodes), and leave a core to the display decode and the window that paints while one runs
// or an import does; never more than four, since each holds a decoded picture of a few
// megabytes while it works. Background work has two threads, so that a long database check
// does not hold up the picture information a window asks for.
struct worker_budget {
    int display = 1;
    int thumbnails_alone = 1;   // while no display decode and no import runs
    int thumbnails_beside = 1;  // while one does
    int background = 2;
};
worker_budget budget_for(int cores);

// How many thumbnails may be made at once now, from the budget of this machine's cores and
// what else runs.
int thumbnail_threads_now();

// An import under way, counted while it lives, so that thumbnails leave it its cores.
class import_under_way {
public:
    import_under_way();
    ~import_under_way();
    import_under_way(const import_under_way&) = delete;
    import_under_way& operator=(const import_under_way&) = delete;
};

// The pool of that kind, made at its first use with the budget of this machine's cores.
QThreadPool& workers(work_kind kind);

// A piece of work that can be told to stop, listed while it may run: leave_workers tells each
// listed one to stop before it waits for the pools. Unlisted when the last copy goes.
class stoppable_work {
public:
    // Lists `stop`; it is called on the thread that leaves, at most once.
    explicit stoppable_work(std::function<void()> stop);
    ~stoppable_work();
    stoppable_work(const stoppable_work&) = delete;
    stoppable_work& operator=(const stoppable_work&) = delete;

private:
    std::uint64_t id_;
};

// Threads of every pool running work now.
int running_workers();

// At the end of the program, once the windows are closed: tells every listed piece of work to
// stop, stops the sweeper of idle decode buffers, and waits up to `grace` for every pool's
// threads to end, then returns exit_code. A thread still running then (a decode that cannot
// stop where it is) is not waited for: the process ends at once with exit_code, before it could
// tear down what that thread uses. Whatever writes the archive's files has ended before this is
// called (an import at its safe point as its editor closes, the copy at close), so what is left
// writes nothing. Work asked to stop does so within a band of scanlines or a read of the file,
// well within the grace, which is short enough that quitting never seems to hang.
int leave_workers(int exit_code, std::chrono::milliseconds grace = std::chrono::milliseconds(250));
