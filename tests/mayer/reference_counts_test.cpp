// Spanning trees and Hamiltonian cycles of wide graphs against the exact
// 32-bit counts, on graphs to 16 points and on the same graphs with one bond
// drawn out into a long chain of points, which makes them 60 to 128 points.
#include "mayer/graphs/reference_counts.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "graph_cases.hpp"
#include "mayer/graph_counts.hpp"

namespace quorbel::mayer::graphs {
namespace {

// g with its bond (a, b) replaced by a chain of `length` bonds through new
// points numbered from g.n on.
template <class M>
wide_graph<M> drawn_out(const graph& g, int a, int b, int length) {
    wide_graph<M> w = widen<M>(g);
    remove_edge(w, a, b);
    int last = a;
    for (int i = 1; i < length; ++i) {
        const int v = w.n++;
        add_edge(w, last, v);
        last = v;
    }
    add_edge(w, last, b);
    return w;
}

graph without_bond(graph g, int a, int b) {
    g.adj[static_cast<std::size_t>(a)] &= ~bit(b);
    g.adj[static_cast<std::size_t>(b)] &= ~bit(a);
    return g;
}

void near(double got, double want, const char* what, int n, std::uint64_t k) {
    EXPECT_NEAR(got, want, 1e-12 * want) << what << " n " << n << " case " << k;
}

// Drawing a bond out into a chain of L bonds: a spanning tree keeps all of
// the chain (a tree of g through the bond) or misses one of its L bonds (a
// tree of g without it), so tau' = (tau(g) - tau(g - e)) + L tau(g - e); a
// Hamiltonian cycle must run along the whole chain, so hc' = hc(g) - hc(g - e).
template <class M>
void check_against_32_bits(int length, std::uint64_t cases) {
    tree_scratch ts;
    path_scratch ps;
    int with_cycles = 0;
    for (int n = 3; n <= 16; ++n) {
        for (std::uint64_t k = 0; k < cases; ++k) {
            // Dense graphs to 10 points; above, the cycles of a dense graph
            // are too many to enumerate one by one (a 16-point graph of
            // density 7/8 has about 1e11), and the search is meant for the
            // sparse graphs of high dimensions.
            const unsigned density =
                n <= 10 ? 5 + static_cast<unsigned>(k % 10) : 3 + static_cast<unsigned>(k % 4);
            const graph g =
                testing::random_graph(n, 7100 + 31 * k + static_cast<std::uint64_t>(n), density);
            const double trees = static_cast<double>(spanning_trees(g));
            const double cycles = static_cast<double>(hamiltonian_cycles(g, ps));
            near(spanning_tree_count(widen<M>(g), ts), trees, "trees", n, k);
            const cycle_count c = hamiltonian_cycle_count(widen<M>(g), 1u << 30, nullptr);
            ASSERT_TRUE(c.complete);
            EXPECT_EQ(c.cycles, cycles) << "n " << n << " case " << k;
            with_cycles += cycles > 0.0 ? 1 : 0;
            // The bond drawn out: the first bond of point 0, if it has one.
            if (g.adj[0] == 0) continue;
            const int b = mayer::lowest(g.adj[0]);
            const graph h = without_bond(g, 0, b);
            const double trees_without = static_cast<double>(spanning_trees(h));
            const double cycles_without = static_cast<double>(hamiltonian_cycles(h, ps));
            const wide_graph<M> w = drawn_out<M>(g, 0, b, length - n + 1);
            near(spanning_tree_count(w, ts),
                 trees - trees_without + static_cast<double>(length - n + 1) * trees_without,
                 "drawn-out trees", n, k);
            const cycle_count cw = hamiltonian_cycle_count(w, 1u << 30, nullptr);
            ASSERT_TRUE(cw.complete);
            EXPECT_EQ(cw.cycles, cycles - cycles_without) << "drawn out, n " << n << " case " << k;
        }
    }
    EXPECT_GT(with_cycles, static_cast<int>(3 * cases));
}

TEST(ReferenceCounts, AgreeWithTheExactCountsIn64Bits) {
    check_against_32_bits<set64>(60, 12);
}

TEST(ReferenceCounts, AgreeWithTheExactCountsIn128Bits) {
    check_against_32_bits<set128>(128, 4);
}

TEST(ReferenceCounts, ClosedForms) {
    tree_scratch ts;
    // Rings: n spanning trees and one cycle, whatever the width.
    for (const int n : {3, 17, 64, 100, 128}) {
        wide_graph<set128> ring;
        ring.n = n;
        for (int v = 0; v < n; ++v)
            add_edge(ring, v, (v + 1) % n);
        EXPECT_NEAR(spanning_tree_count(ring, ts), n, 1e-12 * n) << n;
        const cycle_count c = hamiltonian_cycle_count(ring, 1000000, nullptr);
        EXPECT_EQ(c.cycles, 1.0) << n;
        // Once round each way, each step forced.
        EXPECT_LE(c.steps, 2u * static_cast<std::uint64_t>(n)) << n;
    }
    // Complete graphs: Cayley's n^(n-2) trees, (n-1)!/2 cycles.
    double factorial = 2.0;  // (n - 1)!
    for (int n = 3; n <= 40; ++n) {
        wide_graph<set64> k;
        k.n = n;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                add_edge(k, a, b);
        EXPECT_NEAR(spanning_tree_count(k, ts), std::pow(n, n - 2), 1e-12 * std::pow(n, n - 2))
            << n;
        if (n <= 10) {
            const cycle_count c = hamiltonian_cycle_count(k, 1u << 30, nullptr);
            EXPECT_EQ(c.cycles, factorial / 2.0) << n;
        }
        factorial *= n;
    }
    wide_graph<set64> apart;  // two rings, no tree and no cycle through both
    apart.n = 40;
    for (int v = 0; v < 20; ++v) {
        add_edge(apart, v, (v + 1) % 20);
        add_edge(apart, 20 + v, 20 + (v + 1) % 20);
    }
    EXPECT_EQ(spanning_tree_count(apart, ts), 0.0);
    EXPECT_EQ(hamiltonian_cycle_count(apart, 1000, nullptr).cycles, 0.0);
}

TEST(ReferenceCounts, ABudgetEndsTheSearchAndSaysSo) {
    wide_graph<set64> k;
    k.n = 14;
    for (int a = 0; a < k.n; ++a)
        for (int b = a + 1; b < k.n; ++b)
            add_edge(k, a, b);
    const cycle_count c = hamiltonian_cycle_count(k, 10000, nullptr);
    EXPECT_FALSE(c.complete);
    EXPECT_GT(c.steps, 10000u);
}

}  // namespace
}  // namespace quorbel::mayer::graphs
