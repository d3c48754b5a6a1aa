// Configurations per second of the Mayer-sampling method in 3D, one thread,
// orders 4 to 12, with the per-configuration standard deviation and the
// difficulty: standard error x sqrt(CPU seconds), in units of b2^(n-1), the
// cost of a digit whatever the speed-variance balance (lower is better).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>

#include "mayer/method.hpp"

namespace {

// Processor time of this (single-threaded) process.
double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Configurations per iteration, so that one iteration takes a few seconds.
std::uint64_t batch(int order) {
    static constexpr std::uint64_t sizes[] = {
        0, 0, 0, 0, 2000000, 1000000, 800000, 300000, 150000, 40000, 10000, 2500, 600};
    return sizes[order];
}

void mayer_3d(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const quorbel::mayer::sampler s({order, 3, 1u});
    quorbel::mayer::workspace w;
    quorbel::mayer::tally t;
    std::uint64_t next = 0;
    const std::uint64_t size = batch(order);
    const double start = cpu_seconds();
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        s.evaluate(next, size, t, w);
        next += size;
    }
    const double cpu = cpu_seconds() - start;
    const quorbel::mayer::estimate e = quorbel::mayer::finish(s, t);
    state.counters["configs/s"] =
        benchmark::Counter(static_cast<double>(next), benchmark::Counter::kIsRate);
    state.counters["sd"] = e.sample_sd;
    state.counters["difficulty"] = e.error * std::sqrt(cpu);
    state.counters["value"] = e.value;
    state.counters["nonzero"] = e.fraction_nonzero;
}

BENCHMARK(mayer_3d)->DenseRange(4, 12)->Unit(benchmark::kSecond)->MinTime(20.0);

}  // namespace

BENCHMARK_MAIN();
