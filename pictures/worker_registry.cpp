/*
 * Holds one static registry with a thread pool for each kind of work and a table of stop
 * callbacks. Pools are sized once from the core budget, while the count of running imports and
 * active display decodes lowers the thumbnail figure at the moment of asking. At the end
 * leave_workers empties the table, calls the callbacks, then waits for the pools against a single
 * deadline.
 */
#include "pictures/worker_registry.h"

#include "pictures/buffer_pool.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

worker_budget budget_for(int cores)
{
    // Eight cores give 1, 4, 4, 2; four give 1, 4, 3, 2; one gives 1, 1, 1, 2. Clamping first
    // makes zero or less count as one core.
    const int known = std::max(cores, 1);
    return {1, std::clamp(known, 1, 4), std::clamp(known - 1, 1, 4), 2};
}

namespace {

std::atomic<int> imports_running{0};

struct registry {
    std::array<std::unique_ptr<QThreadPool>, 3> pools;
    std::mutex mutex;  // guards stops and next_id
    std::map<std::uint64_t, std::function<void()>> stops;
    std::uint64_t next_id = 0;

    registry()
    {
        const worker_budget budget = budget_for(QThread::idealThreadCount());
        // Must keep the order of work_kind, whose value indexes pools in workers().
        const int counts[] = {budget.display, budget.thumbnails_alone, budget.background};
        for (std::size_t i = 0; i < pools.size(); ++i) {
            pools[i] = std::make_unique<QThreadPool>();
            pools[i]->setMaxThreadCount(counts[i]);
            // Idle threads end soon, so a program at rest holds none.
            pools[i]->setExpiryTimeout(2000);
        }
    }

    // A program that returns from main without leaving (a test) still waits a moment for its
    // workers; a thread that runs on past that is left to the process's end rather than waited
    // for, its pool with it.
    ~registry()
    {
        for (auto& pool : pools)
            if (!pool->waitForDone(250))
                (void)pool.release();
    }
};

registry& the_registry()
{
    static registry made;
    return made;
}

}  // namespace

QThreadPool& workers(work_kind kind)
{
    return *the_registry().pools[static_cast<std::size_t>(kind)];
}

int thumbnail_threads_now()
{
    static const worker_budget budget = budget_for(QThread::idealThreadCount());
    const bool beside = imports_running.load() > 0 || workers(work_kind::display).activeThreadCount() > 0;
    return beside ? budget.thumbnails_beside : budget.thumbnails_alone;
}

import_under_way::import_under_way()
{
    ++imports_running;
}

import_under_way::~import_under_way()
{
    --imports_running;
}

stoppable_work::stoppable_work(std::function<void()> stop)
{
    registry& r = the_registry();
    const std::lock_guard lock(r.mutex);
    // Ids are not reused, so a destructor that runs after leave_workers has taken the table erases
    // nothing.
    id_ = r.next_id++;
    r.stops.emplace(id_, std::move(stop));
}

stoppable_work::~stoppable_work()
{
    registry& r = the_registry();
    const std::lock_guard lock(r.mutex);
    r.stops.erase(id_);
}

int running_workers()
{
    int running = 0;
    for (const auto& pool : the_registry().pools)
        running += pool->activeThreadCount();
    return running;
}

int leave_workers(int exit_code, std::chrono::milliseconds grace)
{
    registry& r = the_registry();
    std::map<std::uint64_t, std::function<void()>> stops;
    {
        const std::lock_guard lock(r.mutex);
        // Swapped out so that the callbacks run without the mutex: one that destroys a
        // stoppable_work would otherwise lock it twice.
        stops.swap(r.stops);
    }
    for (const auto& [id, stop] : stops)
        stop();
    stop_buffer_sweeper();
    const auto until = std::chrono::steady_clock::now() + grace;
    for (const auto& pool : r.pools) {
        // The grace is shared: if the first pool takes 100 of 250 ms, 150 remain. Past the
        // deadline the wait is 0, since a negative one would mean waiting for ever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!pool->waitForDone(static_cast<int>(std::max<long long>(left.count(), 0)))) {
            // _Exit runs no destructors and need not flush streams, so output is flushed first.
            std::fflush(nullptr);
            std::_Exit(exit_code);
        }
    }
    return exit_code;
}
