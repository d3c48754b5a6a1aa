// Spanning trees, Hamiltonian paths and cycles against enumeration, and
// connectivity against a plain depth-first search.
#include "mayer/graph_counts.hpp"

#include <gtest/gtest.h>

#include "graph_cases.hpp"

namespace quorbel::mayer {
namespace {

TEST(graph_counts, match_enumeration_on_small_graphs) {
    path_scratch s;
    for (const auto& [name, g] : testing::small_graphs()) {
        EXPECT_EQ(spanning_trees(g), testing::brute_spanning_trees(g)) << name;
        EXPECT_EQ(hamiltonian_paths(g, s), testing::brute_paths(g, false)) << name;
        EXPECT_EQ(hamiltonian_cycles(g, s), testing::brute_paths(g, true)) << name;
        EXPECT_EQ(biconnected(g), testing::brute_biconnected(g)) << name;
    }
}

TEST(graph_counts, complete_graphs_have_the_closed_forms) {
    path_scratch s;
    std::uint64_t factorial = 1;
    for (int n = 2; n <= 16; ++n) {
        factorial *= static_cast<std::uint64_t>(n);
        const graph k = testing::complete(n);
        std::uint64_t cayley = 1;  // n^(n-2)
        for (int i = 0; i < n - 2; ++i)
            cayley *= static_cast<std::uint64_t>(n);
        EXPECT_EQ(spanning_trees(k), cayley) << "K" << n;
        if (n <= 12) {
            EXPECT_EQ(hamiltonian_paths(k, s), factorial / 2) << "K" << n;
            if (n >= 3) {
                EXPECT_EQ(hamiltonian_cycles(k, s), factorial / (2u * static_cast<unsigned>(n)))
                    << "K" << n;
            }
        }
    }
}

TEST(graph_counts, trees_and_cycles_of_sparse_shapes) {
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
