// The costly facts of an overlap graph alone, on the graphs that reach them
// in runs of the tree method (3D, seed 1): those that are 2-connected and
// have no separating clique. For each of the biconnected sum (with its
// reductions), Wheatley's recursion by itself, and the counts of spanning
// trees, Hamiltonian paths and cycles: the time a graph, the share of
// configurations that reach them, and the share of those whose sum is 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "mayer/biconnected_sum.hpp"
#include "mayer/graph_counts.hpp"
#include "mayer/method.hpp"

namespace {

using quorbel::mayer::graph;

struct sample {
    std::vector<graph> reaching;  // in the order of their configurations
    std::uint64_t configurations = 0;
    std::uint64_t biconnected = 0;
};

// The graphs of the first configurations of seed 1 that pass the screens.
const sample& graphs_of(int order) {
    static std::map<int, sample> cache;
    static constexpr std::uint64_t counts[] = {0,     0,     0,    0,    0,    0,    0,   0,  0,
                                               50000, 20000, 8000, 4000, 2000, 1000, 500, 200};
    sample& s = cache[order];
    if (s.configurations != 0) return s;
    const quorbel::mayer::sampler sm({order, 3, 1u});
    quorbel::mayer::workspace w;
    const std::uint64_t configurations = counts[order];
    for (std::uint64_t i = 0; i < configurations; ++i) {
        const graph g = sm.configuration(i, w);
        if (!quorbel::mayer::biconnected(g)) continue;
        ++s.biconnected;
        if (quorbel::mayer::zero_by_separator(g)) continue;
        s.reaching.push_back(g);
    }
    s.configurations = configurations;
    return s;
}

enum which { sum, recursion, trees, paths, cycles };

void facts(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const auto part = static_cast<which>(state.range(1));
    const sample& s = graphs_of(order);
    quorbel::mayer::sum_scratch scratch;
    quorbel::mayer::path_scratch walks;
    std::uint64_t zero = 0;
    std::uint64_t check = 0;
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        zero = 0;
        for (const graph& g : s.reaching) {
            std::int64_t v = 0;
            switch (part) {
                case sum:
                    v = quorbel::mayer::biconnected_sum(g, scratch);
                    break;
                case recursion:
                    v = quorbel::mayer::wheatley_sum(g, scratch);
                    break;
                case trees:
                    v = static_cast<std::int64_t>(quorbel::mayer::spanning_trees(g));
                    break;
                case paths:
                    v = static_cast<std::int64_t>(quorbel::mayer::hamiltonian_paths(g, walks));
                    break;
                case cycles:
                    v = static_cast<std::int64_t>(quorbel::mayer::hamiltonian_cycles(g, walks));
                    break;
            }
            zero += v == 0 ? 1 : 0;
            check += static_cast<std::uint64_t>(v);
        }
    }
    benchmark::DoNotOptimize(check);
    const auto graphs = static_cast<double>(s.reaching.size());
    state.counters["us/graph"] = benchmark::Counter(
        graphs * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["graphs"] = graphs;
    state.counters["reach%"] = 100.0 * graphs / static_cast<double>(s.configurations);
    state.counters["biconn%"] =
        100.0 * static_cast<double>(s.biconnected) / static_cast<double>(s.configurations);
    state.counters["zero%"] = 100.0 * static_cast<double>(zero) / graphs;
}

BENCHMARK(facts)
    ->ArgNames({"n", "part"})
    ->ArgsProduct({{9, 10, 12}, {sum, recursion, trees, paths, cycles}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
