// The exact biconnected sum, per graph, on the overlap graphs of high
// dimensions: rings of 24, 64 and 128 points with c chords, drawn between
// any two points or between points two to four steps apart along the ring
// (the likeliest chords of a ring of unit-ball steps in high dimensions);
// on rings of unit-ball steps drawn in dimensions 12 to 50; and on the
// graphs of 12 to 16 points that reach today's sum in runs of the tree
// method (2-connected, no separating clique), beside that sum.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "mayer/biconnected_sum.hpp"
#include "mayer/graphs/exact_sum.hpp"
#include "mayer/method.hpp"
#include "mayer/sample_stream.hpp"

namespace {

namespace graphs = quorbel::mayer::graphs;
using graphs::set128;

constexpr int ring_graphs = 200;

// A ring of n points and c chords, long (any two points) or short (two to
// four steps along the ring), from a fixed stream.
graphs::graph128 ring(int n, int c, bool near, std::uint64_t index) {
    quorbel::mayer::sample_stream r(1964u, index);
    graphs::graph128 g;
    g.n = n;
    for (int v = 0; v < n; ++v)
        graphs::add_edge(g, v, (v + 1) % n);
    for (int added = 0; added < c;) {
        const auto a = static_cast<int>(r.below(static_cast<std::uint32_t>(n)));
        const int b = near ? (a + 2 + static_cast<int>(r.below(3))) % n
                           : static_cast<int>(r.below(static_cast<std::uint32_t>(n)));
        if (a == b || graphs::adjacent(g, a, b)) continue;
        graphs::add_edge(g, a, b);
        ++added;
    }
    return g;
}

template <class M>
graphs::wide_graph<M> narrowed(const graphs::graph128& g) {
    graphs::wide_graph<M> h;
    h.n = g.n;
    for (int v = 0; v < g.n; ++v)
        h.adj[static_cast<std::size_t>(v)] = static_cast<M>(g.adj[static_cast<std::size_t>(v)]);
    return h;
}

template <class M>
void time_rings(benchmark::State& state, const std::vector<graphs::wide_graph<M>>& gs,
                const graphs::sum_choice& choice) {
    quorbel::mayer::sum_scratch scratch;
    std::uint64_t zero = 0;
    std::uint64_t beyond = 0;
    std::uint64_t branches = 0;
    std::int64_t check = 0;
    // The loop variable only counts the iterations.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        zero = 0;
        beyond = 0;
        branches = 0;
        for (const auto& g : gs) {
            const graphs::exact_sum_result r = graphs::exact_sum(g, scratch, nullptr, choice);
            beyond += r.status != graphs::sum_status::exact ? 1 : 0;
            zero += r.status == graphs::sum_status::exact && r.value == 0 ? 1 : 0;
            branches += r.branches;
            check += r.value;
        }
    }
    benchmark::DoNotOptimize(check);
    const auto count = static_cast<double>(gs.size());
    state.counters["us/graph"] = benchmark::Counter(
        count * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["zero%"] = 100.0 * static_cast<double>(zero) / count;
    state.counters["beyond%"] = 100.0 * static_cast<double>(beyond) / count;
    state.counters["branches"] = static_cast<double>(branches) / count;
}

void rings(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int c = static_cast<int>(state.range(1));
    const bool near = state.range(2) != 0;
    graphs::sum_choice choice;
    choice.split_from = static_cast<int>(state.range(3));
    std::vector<graphs::graph128> gs;
    gs.reserve(ring_graphs);
    for (int k = 0; k < ring_graphs; ++k)
        gs.push_back(ring(n, c, near, static_cast<std::uint64_t>(1000 * n + 10 * c + k)));
    // The width the order chooses: one word to 64 points.
    if (n <= 64) {
        std::vector<graphs::graph64> narrow;
        narrow.reserve(gs.size());
        for (const auto& g : gs)
            narrow.push_back(narrowed<graphs::set64>(g));
        time_rings(state, narrow, choice);
    } else {
        time_rings(state, gs, choice);
    }
}

BENCHMARK(rings)
    ->ArgNames({"n", "c", "near", "split"})
    ->ArgsProduct({{24, 64, 128}, {0, 2, 5, 10}, {0, 1}, {8, 1000}})
    ->Unit(benchmark::kMicrosecond);

// Rings of unit-ball steps in dimension d, closed by taking away the mean
// step (a benchmark's stand-in for drawn rings: the ring's bonds are kept
// as drawn, the chords are the pairs closer than 1), at the (d, n) of the
// published tables that the cost goal names.
graphs::graph128 drawn_ring(int n, int d, std::uint64_t index) {
    quorbel::mayer::sample_stream r(1964u, index);
    std::vector<double> step(static_cast<std::size_t>(n * d));
    std::vector<double> mean(static_cast<std::size_t>(d), 0.0);
    for (int i = 0; i < n; ++i) {
        double norm = 0.0;
        double* x = &step[static_cast<std::size_t>(i * d)];
        for (int k = 0; k < d; ++k) {  // a Gaussian direction
            const double u = 1.0 - r.uniform();
            x[k] = std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * r.uniform());
            norm += x[k] * x[k];
        }
        const double radius = std::pow(r.uniform(), 1.0 / d) / std::sqrt(norm);
        for (int k = 0; k < d; ++k) {
            x[k] *= radius;
            mean[static_cast<std::size_t>(k)] += x[k] / n;
        }
    }
    std::vector<double> at(static_cast<std::size_t>(n * d), 0.0);
    for (int i = 1; i < n; ++i)
        for (int k = 0; k < d; ++k)
            at[static_cast<std::size_t>(i * d + k)] =
                at[static_cast<std::size_t>((i - 1) * d + k)] +
                step[static_cast<std::size_t>((i - 1) * d + k)] - mean[static_cast<std::size_t>(k)];
    graphs::graph128 g;
    g.n = n;
    for (int i = 0; i < n; ++i)
        graphs::add_edge(g, i, (i + 1) % n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 2; j < n; ++j) {
            double dist = 0.0;
            for (int k = 0; k < d; ++k) {
                const double e = at[static_cast<std::size_t>(i * d + k)] -
                                 at[static_cast<std::size_t>(j * d + k)];
                dist += e * e;
            }
            if (dist < 1.0) graphs::add_edge(g, i, j);
        }
    return g;
}

void drawn_rings(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int d = static_cast<int>(state.range(1));
    std::vector<graphs::graph128> gs;
    gs.reserve(ring_graphs);
    double chords = 0.0;
    for (int k = 0; k < ring_graphs; ++k) {
        gs.push_back(drawn_ring(n, d, static_cast<std::uint64_t>(100000 * d + 1000 * n + k)));
        chords += static_cast<double>(graphs::edge_count(gs.back()) - n);
    }
    state.counters["chords"] = chords / ring_graphs;
    if (n <= 64) {
        std::vector<graphs::graph64> narrow;
        narrow.reserve(gs.size());
        for (const auto& g : gs)
            narrow.push_back(narrowed<graphs::set64>(g));
        time_rings(state, narrow, {});
    } else {
        time_rings(state, gs, {});
    }
}

BENCHMARK(drawn_rings)
    ->ArgNames({"n", "d"})
    ->Args({24, 12})
    ->Args({64, 20})
    ->Args({64, 50})
    ->Args({128, 20})
    ->Args({128, 15})
    ->Args({64, 12})
    ->Args({128, 12})
    ->Unit(benchmark::kMicrosecond);

// Rings of 12 and 16 points beside today's sum (-1 for it, else the
// enumeration up to `to` bonds to decide).
void small_rings(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int c = static_cast<int>(state.range(1));
    const bool near = state.range(2) != 0;
    const auto to = static_cast<int>(state.range(3));
    const graphs::sum_choice choice{to, 62, 16};
    std::vector<quorbel::mayer::graph> narrow;
    std::vector<graphs::graph64> wide;
    narrow.reserve(ring_graphs);
    wide.reserve(ring_graphs);
    for (int k = 0; k < ring_graphs; ++k) {
        wide.push_back(narrowed<graphs::set64>(
            ring(n, c, near, static_cast<std::uint64_t>(1000 * n + 10 * c + k))));
        narrow.push_back(graphs::narrow(wide.back()));
    }
    quorbel::mayer::sum_scratch scratch;
    std::int64_t check = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        if (to < 0) {
            for (const auto& g : narrow)
                check += quorbel::mayer::biconnected_sum(g, scratch);
        } else {
            for (const auto& g : wide)
                check += graphs::exact_sum(g, scratch, nullptr, choice).value;
        }
    }
    benchmark::DoNotOptimize(check);
    state.counters["us/graph"] = benchmark::Counter(
        static_cast<double>(ring_graphs) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(small_rings)
    ->ArgNames({"n", "c", "near", "to"})
    ->ArgsProduct({{12, 16}, {2, 5, 10}, {0, 1}, {-1, 8, 12}})
    ->Unit(benchmark::kMicrosecond);

// The graphs of the first configurations of seed 1 in dimension d that
// reach today's sum.
const std::vector<quorbel::mayer::graph>& reaching(int order, int d) {
    static std::map<std::pair<int, int>, std::vector<quorbel::mayer::graph>> cache;
    auto& out = cache[{order, d}];
    if (!out.empty()) return out;
    const quorbel::mayer::sampler sm({order, d, 1u});
    quorbel::mayer::workspace w;
    for (std::uint64_t i = 0; out.size() < 100 && i < 200000; ++i) {
        const quorbel::mayer::graph g = sm.configuration(i, w);
        if (quorbel::mayer::biconnected(g) && !quorbel::mayer::zero_by_separator(g))
            out.push_back(g);
    }
    return out;
}

// today's sum (-1), or the exact sum with the enumeration up to `to` bonds
// to decide.
void dense(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const int d = static_cast<int>(state.range(1));
    const auto to = static_cast<int>(state.range(2));
    const graphs::sum_choice choice{to, 62, 16};
    const auto& gs = reaching(order, d);
    std::vector<graphs::graph64> wide;
    wide.reserve(gs.size());
    for (const auto& g : gs)
        wide.push_back(graphs::widen<graphs::set64>(g));
    quorbel::mayer::sum_scratch scratch;
    std::int64_t check = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        if (to < 0) {
            for (const auto& g : gs)
                check += quorbel::mayer::biconnected_sum(g, scratch);
        } else {
            for (const auto& g : wide)
                check += graphs::exact_sum(g, scratch, nullptr, choice).value;
        }
    }
    benchmark::DoNotOptimize(check);
    const auto count = static_cast<double>(gs.size());
    state.counters["us/graph"] = benchmark::Counter(
        count * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["graphs"] = count;
}

BENCHMARK(dense)
    ->ArgNames({"n", "d", "to"})
    ->ArgsProduct({{12, 14, 16}, {3, 5, 8}, {-1, 0, 8, 12}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
