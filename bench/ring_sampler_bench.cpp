// Rings drawn point by point at the orders and dimensions of the
// high-dimensional goal table, one thread: the time a ring, the attempts a
// point (radius and direction) and the evaluations of p_k and F that the
// squeeze left; and the time to build the sampler (its walk densities).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mayer/sampling/ring_sampler.hpp"

namespace {

void ring_draw(benchmark::State& state) {
    const int d = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const quorbel::mayer::ring_sampler sampler(n, d);
    std::vector<double> x(static_cast<std::size_t>(n * d));
    quorbel::mayer::ring_draw_counts counts;
    std::uint64_t index = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        quorbel::mayer::sample_stream r(1u, index++);
        sampler.draw(r, x.data(), &counts);
        benchmark::DoNotOptimize(x.data());
    }
    const auto points = static_cast<double>(counts.points);
    state.counters["radius/pt"] = static_cast<double>(counts.radius_attempts) / points;
    state.counters["direction/pt"] = static_cast<double>(counts.direction_attempts) / points;
    state.counters["evals/pt"] = static_cast<double>(counts.evaluations) / points;
    state.counters["rings/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void ring_build(benchmark::State& state) {
    const int d = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        const quorbel::mayer::ring_sampler sampler(n, d);
        benchmark::DoNotOptimize(&sampler);
    }
}

void points(benchmark::internal::Benchmark* b) {
    for (const auto& [d, n] :
         {std::pair{12, 24}, std::pair{20, 64}, std::pair{50, 64}, std::pair{20, 128},
          std::pair{15, 128}, std::pair{100, 64}, std::pair{128, 128}})
        b->Args({d, n});
    b->ArgNames({"d", "n"});
}

BENCHMARK(ring_draw)->Apply(points)->Unit(benchmark::kMicrosecond);
BENCHMARK(ring_build)->Apply(points)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
