#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

// The benchmark's clocks: a call timed, medians, and contenders timed in turn.

using clock_type = std::chrono::steady_clock;

inline double elapsed_ms(const std::function<void()>& body)
{
    const auto start = clock_type::now();
    body();
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// The processor time the calling thread spent in body: on a busy machine, the part of the
// time it took that was its own work rather than waiting for a core.
inline double thread_cpu_ms(const std::function<void()>& body)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    body();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
}

inline double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

inline double median_ms(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(elapsed_ms(body));
    return median(times);
}

// Runs the contenders in turn, round after round, so that a busy moment of the machine
// falls on all of them alike; returns each one's median.
inline std::vector<double> side_by_side(int rounds, const std::vector<std::function<void()>>& contenders)
{
    std::vector<std::vector<double>> times(contenders.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < contenders.size(); ++i)
            times[i].push_back(elapsed_ms(contenders[i]));
    std::vector<double> medians;
    for (auto& t : times)
        medians.push_back(median(t));
    return medians;
}
