// Shots per second of the single-threaded shot loop for orders 3 to 6, beside
// the cost of drawing the same accepted-vect stream alone (the loop's own
// work is the difference) and of counting it, as a job's count pass does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "direct/shot_units.hpp"
#include "direct/stream.hpp"
#include "run/runner.hpp"

namespace {

constexpr std::int64_t shots_per_run = 200000;

// The direct method's units on the runner, on one thread.
void shot_loop(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const quorbel::direct::shot_units units(n, quorbel::direct::lcg_seeded(1), shots_per_run);
    quorbel::run::context ctx;
    ctx.verbose = false;
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        quorbel::run::unit_runner<quorbel::direct::shot_units> runner(
            units, ctx, static_cast<int>(state.range(1)), {});
        runner.run();
        benchmark::DoNotOptimize(runner.reached().total.hits.data());
    }
    state.counters["shots/s"] = benchmark::Counter(
        static_cast<double>(shots_per_run) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The accepted vects the same shots take, P per shot, drawn in the same
// bulk units of attempts.
void vect_stream(benchmark::State& state) {
    const auto P = static_cast<std::size_t>(state.range(0) - 1);
    const std::size_t wanted = static_cast<std::size_t>(shots_per_run) * P;
    constexpr std::size_t round = quorbel::direct::attempts_per_unit;
    std::vector<quorbel::direct::vect> buffer(round);
    quorbel::direct::lcg g = quorbel::direct::lcg_seeded(1);
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        std::size_t made = 0;
        while (made < wanted)
            made += quorbel::direct::draw_attempts(g, round, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["shots/s"] = benchmark::Counter(
        static_cast<double>(shots_per_run) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The count pass of a job's round for the same shots: the units' carries
// found by counting (plain or wide kernel, range 1) instead of drawing.
void unit_count(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const quorbel::direct::shot_units units(n, quorbel::direct::lcg_seeded(1), shots_per_run);
    const bool wide = state.range(1) != 0;
    const quorbel::direct::lcg start = quorbel::direct::lcg_seeded(1);
    const auto P = static_cast<std::uint64_t>(n - 1);
    const std::uint64_t wanted = static_cast<std::uint64_t>(shots_per_run) * P;
    constexpr std::uint64_t attempts = quorbel::direct::attempts_per_unit;
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        std::uint64_t made = 0;
        for (std::uint64_t k = 0; made < wanted; ++k) {
            if (wide) {
                made += units.count(k).count;
            } else {
                made += quorbel::direct::count_attempts_plain(
                    quorbel::direct::lcg_jump(start,
                                              quorbel::direct::outputs_per_attempt * attempts * k),
                    attempts);
            }
        }
        benchmark::DoNotOptimize(made);
    }
    state.counters["shots/s"] = benchmark::Counter(
        static_cast<double>(shots_per_run) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(shot_loop)
    ->ArgNames({"order", "threads"})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Args({5, 1})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(vect_stream)->ArgName("order")->DenseRange(3, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(unit_count)
    ->ArgNames({"order", "wide"})
    ->Args({6, 0})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
