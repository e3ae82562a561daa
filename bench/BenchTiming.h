// Timing helpers of the benchmarks that compare two ways of doing one thing
// in one run: the reference side is timed with this clock, and the
// benchmark's own loop with the same clock, so that their ratio is a counter.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

namespace zv7bench {

using Clock = std::chrono::steady_clock;

// The processor time the process has used: what a call costs itself,
// however often a loaded machine puts it aside. For comparing two calls
// that run on the benchmark's own thread (no helper thread works for them).
struct ProcessCpuClock {
    using rep = long long;
    using period = std::micro;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<ProcessCpuClock>;
    static constexpr bool is_steady = true;
    static time_point now()
    {
        return time_point(duration(static_cast<rep>(std::clock()) * 1000000 / static_cast<rep>(CLOCKS_PER_SEC)));
    }
};

// The mean time of one call, over enough calls to fill at least `least`
// (after one call that is not counted: it may load tables or warm caches).
template <class TimingClock = Clock, class Call>
double MeanSeconds(Call&& call, std::chrono::milliseconds least = std::chrono::milliseconds(20))
{
    call();
    long calls = 0;
    const typename TimingClock::time_point start = TimingClock::now();
    typename TimingClock::duration spent{};
    do {
        call();
        ++calls;
        spent = TimingClock::now() - start;
    } while (spent < least && calls < 1000000);
    return std::chrono::duration<double>(spent).count() / static_cast<double>(calls);
}

// Runs the benchmark's loop and gives the mean time of one iteration.
template <class Call>
double TimedLoop(benchmark::State& state, Call&& call)
{
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
        call();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
}

// The best mean time of each of two calls over rounds that alternate them
// (each round fills at least `least` per call): a busy machine slows a
// round of one side now and then, the best round of each side is what the
// call costs. For ratios of two calls that pass through the scheduler (with
// the steady clock) or that stay on this thread (with ProcessCpuClock).
template <class TimingClock = Clock, class First, class Second>
std::pair<double, double> BestOfAlternatingRounds(First&& first, Second&& second, int rounds = 15,
                                                  std::chrono::milliseconds least = std::chrono::milliseconds(10))
{
    double bestFirst = 0.0;
    double bestSecond = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const double a = MeanSeconds<TimingClock>(first, least);
        const double b = MeanSeconds<TimingClock>(second, least);
        bestFirst = round == 0 ? a : std::min(bestFirst, a);
        bestSecond = round == 0 ? b : std::min(bestSecond, b);
    }
    return {bestFirst, bestSecond};
}

}  // namespace zv7bench
