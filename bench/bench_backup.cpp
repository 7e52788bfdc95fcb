/*
 * Times the database copy that a close makes, first called directly and then through
 * backup_on_close, and the check made at start-up. One database serves all the parts: it grows
 * thirtyfold only after the smaller measurements are done, so their order matters. Each run that
 * copies first empties the backups folder, outside the timed stretch. The times are gathered in
 * vectors and printed together at the end.
 */
#include "bench/bench_backup.h"

#include "archive/backup_on_close.h"
#include "archive/backups.h"
#include "archive/damaged_database.h"
#include "bench/bench_archive.h"
#include "bench/bench_timing.h"
#include "store/archive_store.h"
#include "tests/testing/fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int runs = 7;

double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// A session's write, so that the close has a change to copy.
void change_the_table()
{
    store::insert(QStringLiteral("01.05.2024"), QStringLiteral("One more"), QString(), QString());
}

// The longest wait between two ticks of a 1 ms timer on this thread, in ms, until done() says
// the work it watches has ended; without done, over quiet_ms of no work.
double longest_tick_gap(const std::function<bool()>& done, double quiet_ms = 0)
{
    // done is asked only when the timer fires, so the gap that ends with the last tick is counted
    // too. The first gap runs from start, just before the timer is started.
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    const auto start = clock_type::now();
    auto last = start;
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = clock_type::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        // An empty done falls back to the clock: with quiet_ms at 250 the loop ends at the first
        // tick 250 ms or more after start.
        if (done ? done() : ms_since(start) >= quiet_ms)
            loop.quit();
    });
    tick.start(1);
    loop.exec();
    return longest;
}

}  // namespace

void bench_backup()
{
    std::printf("\n== Backup at close: a 100 000-record database copied with SQLite's online backup, 256 pages\n"
                "   a step, then checked with integrity_check (median of %d runs; ms)\n",
                runs);
    work_dir dir;
    add_records(100000, 1000);
    std::printf("database file                                   %8.1f MB\n",
                QFileInfo(backups::database_path).size() / (1024.0 * 1024.0));

    std::vector<double> copies, gaps, quiet_gaps, close_waits, checks;
    for (int run = 0; run < runs; ++run) {
        QDir(backups_folder).removeRecursively();
        // Stays false, so the copy is never asked to stop early.
        const std::atomic<bool> stop{false};
        const auto start = clock_type::now();
        if (backups::copy_database({}, stop).result != backups::copy_result::made)
            std::printf("the copy failed\n");
        copies.push_back(ms_since(start));
    }
    for (int run = 0; run < runs; ++run) {
        QDir(backups_folder).removeRecursively();
        backups::backup_on_close backup;
        change_the_table();
        const auto start = clock_type::now();
        backup.start();
        gaps.push_back(longest_tick_gap([&] { return backup.finished(); }));
        const double copy_ms = ms_since(start);
        // The loop has ended with finished() true and copy_ms is already taken, so this call adds
        // to neither figure.
        backup.finish_within(backups::backup_on_close::close_limit);
        // The same timer over as long a time as the copy took shows the gaps that come without it:
        // a copy of 400 ms is set beside 400 ms of quiet.
        quiet_gaps.push_back(longest_tick_gap({}, copy_ms));
    }
    for (int run = 0; run < runs; ++run) {
        QDir(backups_folder).removeRecursively();
        backups::backup_on_close backup;
        change_the_table();
        const auto start = clock_type::now();
        // Unlike the loop above, this times the start and the wait together, as a close would
        // spend them; when start() returns false there is no wait.
        if (backup.start())
            backup.finish_within(backups::backup_on_close::close_limit);
        close_waits.push_back(ms_since(start));
    }
    for (int run = 0; run < runs; ++run) {
        const auto start = clock_type::now();
        (void)backups::damage_of();
        checks.push_back(ms_since(start));
    }
    // A database thirty times as large, whose copy a close does not wait for to the end.
    add_records(2900000, 1000);
    // The table now holds 100 000 + 2 900 000 = 3 000 000 generated records, besides the rows
    // change_the_table() put in; the added ones are numbered from 1 again.
    std::vector<double> large_waits;
    int large_stopped = 0, large_abandoned = 0;
    for (int run = 0; run < 3; ++run) {
        QDir(backups_folder).removeRecursively();
        backups::backup_on_close backup;
        change_the_table();
        const auto start = clock_type::now();
        const backups::copy_result result =
            backup.start() ? backup.finish_within(backups::backup_on_close::close_limit).result : backups::copy_result::failed;
        large_waits.push_back(ms_since(start));
        // The comparison adds 1 or 0. A start() that returned false counts as failed and so
        // appears in neither number.
        large_stopped += result == backups::copy_result::stopped;
        large_abandoned += result == backups::copy_result::abandoned;
        // An abandoned copy's thread is waited for here, unlike at the program's close, so
        // that it does not weigh on the next run.
        while (!backup.finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("the copy, made and checked                      %8.1f\n", median(copies));
    std::printf("longest 1 ms timer gap while the copy runs      %8.1f   (the same timer with no copy: %.1f)\n",
                median(gaps), median(quiet_gaps));
    std::printf("a close waits for the copy                      %8.1f   (longest of %d: %.1f; at most 1000 by design)\n",
                median(close_waits), runs, *std::max_element(close_waits.begin(), close_waits.end()));
    std::printf("the check of the database at start-up           %8.1f\n", median(checks));
    // The size is read again here because the file has grown since the first printout.
    std::printf("a close waits for the copy of 3 000 000 records %8.1f   (longest of 3: %.1f; %.1f MB; of 3 copies %d stopped,\n"
                "                                                            %d abandoned in a held-up write)\n",
                median(large_waits), *std::max_element(large_waits.begin(), large_waits.end()),
                QFileInfo(backups::database_path).size() / (1024.0 * 1024.0), large_stopped, large_abandoned);
}
