// The table of labelled graphs: its index is the graph's bonds and nothing
// else, and each entry holds what enumeration of the spanning subgraphs and
// of the trees, paths and cycles gives for that graph.
#include "mayer/labelled_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <set>

#include "graph_cases.hpp"
#include "mayer/control_graphs.hpp"
#include "mayer/graph_key.hpp"
#include "mayer/graph_memo.hpp"
#include "mayer/method.hpp"

namespace quorbel::mayer {
namespace {

TEST(LabelledTable, IndexIsTheBondsOfTheLabelledKey) {
    for (int n = 1; n <= labelled_table_order; ++n) {
        const std::uint32_t count = std::uint32_t{1} << (n * (n - 1) / 2);
        for (std::uint32_t i = 0; i < count; ++i) {
            const graph g = graph_of_bonds(n, i);
            ASSERT_EQ(bond_index(g), i) << "n " << n;
            ASSERT_EQ(labelled_key(g).low, i) << "n " << n;
        }
    }
    for (const testing::named_graph& c : testing::small_graphs())
        if (c.g.n <= labelled_table_order) {
            const graph h = graph_of_bonds(c.g.n, bond_index(c.g));
            EXPECT_EQ(h.adj, c.g.adj) << c.name;
        }
}

// The labelled copies of the graph with these bonds among g's bonds, by
// trying every permutation of the points.
std::uint64_t copies_by_permutation(std::uint32_t bonds, const graph& g) {
    const graph c = graph_of_bonds(g.n, bonds);
    std::array<int, max_order> p{};
    std::iota(p.begin(), p.begin() + g.n, 0);
    std::set<std::uint32_t> seen;
    do {
        graph h;
        h.n = g.n;
        bool within = true;
        for (int a = 1; a < g.n; ++a)
            for (int b = 0; b < a; ++b)
                if (adjacent(c, a, b)) {
                    const int x = p[static_cast<std::size_t>(a)];
                    const int y = p[static_cast<std::size_t>(b)];
                    within = within && adjacent(g, x, y);
                    add_edge(h, x, y);
                }
        if (within) seen.insert(bond_index(h));
    } while (std::next_permutation(p.begin(), p.begin() + g.n));
    return seen.size();
}

// The entry of g as enumeration finds it, through the sampler's density,
// less the control graphs' part where there are controls.
labelled_value brute_value(const sampler& s, const graph& g) {
    labelled_value v;
    v.biconnected = testing::brute_biconnected(g);
    v.s = static_cast<std::int32_t>(testing::brute_sum(g));
    graph_facts f;
    f.trees = testing::brute_spanning_trees(g);
    f.paths = testing::brute_paths(g, false);
    f.cycles = testing::brute_paths(g, true);
    const int n = g.n;
    double factorial = 1.0;
    for (int i = 2; i <= n; ++i)
        factorial *= i;
    const double prefactor = -(n - 1) * std::ldexp(1.0, n - 1) / factorial;
    if (v.s != 0) v.value = prefactor * static_cast<double>(v.s) / s.density_of(f);
    double taken = 0.0;
    for (const control_graph& c : control_graphs(n, s.config().dimension))
        taken += c.coefficient * static_cast<double>(copies_by_permutation(c.bonds, g));
    if (taken != 0.0) v.value -= taken / s.density_of(f);
    return v;
}

// Every graph up to five points, every 29th at six, under mixtures with
// and without chains and rings.
TEST(LabelledTable, EntriesAgreeWithEnumeration) {
    const struct {
        int n;
        int d;
        std::uint32_t stride;
    } cases[] = {{3, 3, 1}, {4, 3, 1}, {5, 3, 1}, {5, 5, 1}, {6, 3, 29}, {6, 8, 31}, {6, 1, 37}};
    for (const auto& c : cases) {
        const sampler s({c.n, c.d, 1u});
        ASSERT_FALSE(s.small_graphs().empty());
        const std::uint32_t count = std::uint32_t{1} << (c.n * (c.n - 1) / 2);
        for (std::uint32_t i = 0; i < count; i += c.stride) {
            const graph g = graph_of_bonds(c.n, i);
            const labelled_value want = brute_value(s, g);
            const labelled_value& got = s.small_graphs()[g];
            ASSERT_EQ(got.biconnected, want.biconnected) << "n " << c.n << " graph " << i;
            ASSERT_EQ(got.s, want.s) << "n " << c.n << " graph " << i;
            ASSERT_EQ(got.value, want.value) << "n " << c.n << " d " << c.d << " graph " << i;
        }
    }
}

// Isomorphic graphs share their value: at most the 56 biconnected graphs of
// six unlabelled points, the graphs that are not biconnected, and S = 0.
TEST(LabelledTable, ValuesAreFewEnoughForAByte) {
    for (const int d : {1, 3, 5, 8}) {
        const sampler s({6, d, 1u});
        EXPECT_LE(s.small_graphs().values().size(), 58u) << "d " << d;
    }
}

TEST(LabelledTable, NoneAboveItsOrder) {
    EXPECT_TRUE(sampler({labelled_table_order + 1, 3, 1u}).small_graphs().empty());
}

}  // namespace
}  // namespace quorbel::mayer
