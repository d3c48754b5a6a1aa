// Shots per second of the single-threaded shot loop for orders 3 to 6, beside
// the cost of drawing the same accepted-vect stream alone: the loop's own
// work is the difference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "diagrams.hpp"
#include "integrate.hpp"
#include "random.hpp"
#include "stream.hpp"
#include "verbosity.hpp"

namespace {

constexpr std::int64_t shots_per_run = 200000;

void shot_loop(benchmark::State& state) {
    const auto n = static_cast<std::int16_t>(state.range(0));
    const quorbel::compiled_order c = quorbel::compile_order(n);
    std::vector<std::int64_t> hits(static_cast<std::size_t>(c.D));
    quorbel::engine_options opt;
    opt.threads = static_cast<int>(state.range(1));
    quorbel::vflag = 0;
    quorbel::srand(1);
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        quorbel::count_hits(c.D, hits.data(), shots_per_run, c.P, c.lists.data(), c.nf.data(),
                            c.bounds.data(), opt);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["shots/s"] = benchmark::Counter(
        static_cast<double>(shots_per_run) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The accepted vects the same shots take, P per shot, drawn in the same
// bulk rounds of 16384 attempts.
void vect_stream(benchmark::State& state) {
    const auto P = static_cast<std::size_t>(state.range(0) - 1);
    const std::size_t wanted = static_cast<std::size_t>(shots_per_run) * P;
    constexpr std::size_t round = 16384;
    std::vector<quorbel::vect> buffer(round);
    quorbel::lcg g = quorbel::lcg_seeded(1);
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        std::size_t made = 0;
        while (made < wanted)
            made += quorbel::draw_attempts(g, round, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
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

BENCHMARK_MAIN();
