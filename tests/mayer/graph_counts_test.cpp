// Spanning trees, Hamiltonian paths and cycles against enumeration, and
// connectivity against a plain depth-first search.
#include "mayer/graph_counts.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "graph_cases.hpp"

namespace quorbel::mayer {
namespace {

TEST(GraphCounts, MatchEnumerationOnSmallGraphs) {
    path_scratch s;
    for (const auto& [name, g] : testing::small_graphs()) {
        EXPECT_EQ(spanning_trees(g), testing::brute_spanning_trees(g)) << name;
        EXPECT_EQ(hamiltonian_paths(g, s), testing::brute_paths(g, false)) << name;
        EXPECT_EQ(hamiltonian_cycles(g, s), testing::brute_paths(g, true)) << name;
        EXPECT_EQ(biconnected(g), testing::brute_biconnected(g)) << name;
    }
}

// 2-connectivity on every labelled graph of up to six points, and on random
// graphs of every density up to sixteen.
TEST(GraphCounts, BiconnectedMatchesEnumeration) {
    for (int n = 1; n <= 6; ++n) {
        const std::uint32_t pairs = static_cast<std::uint32_t>(n * (n - 1) / 2);
        for (std::uint32_t code = 0; code < (std::uint32_t{1} << pairs); ++code) {
            graph g = testing::empty_graph(n);
            std::uint32_t j = 0;
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b, ++j)
                    if (((code >> j) & 1u) != 0) add_edge(g, a, b);
            ASSERT_EQ(biconnected(g), testing::brute_biconnected(g)) << "n " << n << " " << code;
        }
    }
    for (int n = 7; n <= 16; ++n)
        for (unsigned density = 2; density <= 14; ++density)
            for (std::uint64_t k = 0; k < 40; ++k) {
                const graph g = testing::random_graph(n, 977u * k + density, density);
                ASSERT_EQ(biconnected(g), testing::brute_biconnected(g))
                    << "n " << n << " density " << density << " #" << k;
            }
}

TEST(GraphCounts, CompleteGraphsHaveTheClosedForms) {
    path_scratch s;
    std::uint64_t factorial = 1;
    for (int n = 2; n <= 16; ++n) {
        factorial *= static_cast<std::uint64_t>(n);
        const graph k = testing::complete(n);
        std::uint64_t cayley = 1;  // n^(n-2)
        for (int i = 0; i < n - 2; ++i)
            cayley *= static_cast<std::uint64_t>(n);
        EXPECT_EQ(spanning_trees(k), cayley) << "K" << n;
        EXPECT_EQ(hamiltonian_paths(k, s), factorial / 2) << "K" << n;
        if (n >= 3) {
            EXPECT_EQ(hamiltonian_cycles(k, s), factorial / (2u * static_cast<unsigned>(n)))
                << "K" << n;
        }
    }
}

// Directed paths through exactly each mask by the plain dynamic program over
// every mask and end point, pushed forward: ways[mask][v] for paths from a
// point of `starts`.
std::vector<std::uint64_t> plain_paths(const graph& g, vmask starts) {
    const auto n = static_cast<std::size_t>(g.n);
    std::vector<std::uint64_t> w((std::size_t{1} << g.n) * n, 0);
    for (int v = 0; v < g.n; ++v)
        if ((starts & bit(v)) != 0) w[bit(v) * n + static_cast<std::size_t>(v)] = 1;
    for (vmask mask = 1; mask < (vmask{1} << g.n); ++mask)
        for (int v = 0; v < g.n; ++v)
            for (int u = 0; u < g.n; ++u)
                if ((mask & bit(v)) != 0 && (mask & bit(u)) == 0 && adjacent(g, v, u))
                    w[(mask | bit(u)) * n + static_cast<std::size_t>(u)] +=
                        w[mask * n + static_cast<std::size_t>(v)];
    return w;
}

// The counts split at the middle against the whole table, on random graphs
// of every density up to 13 points (odd and even, so both halves of a split
// differ or agree in size), one scratch for all.
TEST(GraphCounts, PathsAndCyclesEqualThePlainProgram) {
    path_scratch s;
    int with_cycles = 0;
    for (int n = 3; n <= 13; ++n) {
        for (std::uint64_t k = 0; k < (n <= 10 ? 30u : 6u); ++k) {
            const graph g = testing::random_graph(n, 52000 + k * 17 + static_cast<std::uint64_t>(n),
                                                  4 + static_cast<unsigned>(k % 12));
            const vmask full = all_vertices(n);
            const auto un = static_cast<std::size_t>(n);
            const std::vector<std::uint64_t> all = plain_paths(g, full);
            const std::vector<std::uint64_t> from0 = plain_paths(g, 1);
            std::uint64_t paths = 0;
            std::uint64_t cycles = 0;
            for (int v = 0; v < n; ++v) {
                paths += all[full * un + static_cast<std::size_t>(v)];
                if (adjacent(g, 0, v)) cycles += from0[full * un + static_cast<std::size_t>(v)];
            }
            EXPECT_EQ(hamiltonian_paths(g, s), paths / 2) << "n " << n << " case " << k;
            EXPECT_EQ(hamiltonian_cycles(g, s), cycles / 2) << "n " << n << " case " << k;
            with_cycles += cycles != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(with_cycles, 60);
}

TEST(GraphCounts, TreesAndCyclesOfSparseShapes) {
    path_scratch s;
    EXPECT_EQ(spanning_trees(testing::cycle(9)), 9u);
    EXPECT_EQ(spanning_trees(testing::path(9)), 1u);
    EXPECT_EQ(spanning_trees(testing::empty_graph(4)), 0u);
    EXPECT_EQ(hamiltonian_cycles(testing::cycle(9), s), 1u);
    EXPECT_EQ(hamiltonian_paths(testing::cycle(9), s), 9u);
    EXPECT_EQ(hamiltonian_paths(testing::bipartite(2, 4), s), 0u);
    // The wheel on n points: tau(W_n) = L(2k) - 2 with k = n - 1 rim points
    // and L the Lucas numbers; W_7 (k = 6) has L_12 - 2 = 320.
    EXPECT_EQ(spanning_trees(testing::wheel(7)), 320u);
}

}  // namespace
}  // namespace quorbel::mayer
