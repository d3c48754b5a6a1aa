// The Mayer-sampling method, one thread, at the orders and dimensions of
// its goal table: configurations per second, the per-configuration
// standard deviation, the difficulty (standard error x sqrt(CPU seconds),
// units of b2^(n-1): the cost of a digit whatever the speed-variance
// balance, lower is better), and the shares of the time spent drawing,
// building overlap graphs, in the screens, in the memos and canonical
// labels and in the recursion (from a second, timed pass over the same
// configurations, since the clock itself costs time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

#include "mayer/method.hpp"
#include "mayer/shared_facts.hpp"

namespace {

// Processor time of this (single-threaded) process.
double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Configurations per iteration, so that one iteration takes a second or two.
std::uint64_t batch(int order, int dimension) {
    static constexpr std::uint64_t sizes[] = {0,      0,      0,     0,     2000000, 800000, 800000,
                                              400000, 200000, 80000, 40000, 10000,   4000};
    const std::uint64_t b = sizes[order];
    return dimension > 4 ? b / 4 : b;
}

void mayer(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const int dimension = static_cast<int>(state.range(1));
    const quorbel::mayer::sampler s({order, dimension, 1u});
    quorbel::mayer::workspace w;
    quorbel::mayer::tally t;
    std::uint64_t next = 0;
    const std::uint64_t size = batch(order, dimension);
    const double start = cpu_seconds();
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        s.evaluate(next, size, t, w);
        next += size;
    }
    const double cpu = cpu_seconds() - start;
    const quorbel::mayer::estimate e = quorbel::mayer::finish(s, t);
    state.counters["configs/s"] = static_cast<double>(next) / cpu;
    state.counters["sd"] = e.sample_sd;
    state.counters["difficulty"] = e.error * std::sqrt(cpu);
    state.counters["nonzero"] = e.fraction_nonzero;

    // The split, on a fresh workspace over the same configurations.
    quorbel::mayer::phase_split split;
    quorbel::mayer::workspace timed;
    timed.split = &split;
    quorbel::mayer::tally again;
    s.evaluate(0, next, again, timed);
    const double total =
        split.drawing + split.overlaps + split.screens + split.memo + split.recursion;
    state.counters["%draw"] = 100.0 * split.drawing / total;
    state.counters["%overlaps"] = 100.0 * split.overlaps / total;
    state.counters["%screens"] = 100.0 * split.screens / total;
    state.counters["%memo"] = 100.0 * split.memo / total;
    state.counters["%recursion"] = 100.0 * split.recursion / total;

    // From shared_from points: the same configurations over four threads
    // that share a table, its hit rate among this thread's memo misses.
    if (order >= quorbel::mayer::shared_from) {
        quorbel::mayer::shared_facts table;
        std::vector<std::thread> pool;
        for (std::uint64_t k = 0; k < 4; ++k) {
            pool.emplace_back([&, k] {
                quorbel::mayer::workspace own;
                own.shared = &table;
                quorbel::mayer::tally part;
                s.evaluate(next * k / 4, next * (k + 1) / 4 - next * k / 4, part, own);
            });
        }
        for (std::thread& th : pool)
            th.join();
        state.counters["shared_hit%"] =
            100.0 * static_cast<double>(table.hits()) /
            static_cast<double>(std::max<std::uint64_t>(1, table.lookups()));
        state.counters["shared_MB"] = static_cast<double>(table.capacity_bytes()) / 1e6;
    }
}

BENCHMARK(mayer)
    ->ArgNames({"n", "d"})
    ->Args({6, 3})
    ->Args({8, 3})
    ->Args({10, 3})
    ->Args({12, 3})
    ->Args({8, 2})
    ->Args({6, 5})
    ->Args({6, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
