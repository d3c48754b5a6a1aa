// The biconnected sum against enumeration of every spanning subgraph, for
// named and random overlap graphs up to seven points, and its reductions.
#include "mayer/biconnected_sum.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "graph_cases.hpp"

namespace quorbel::mayer {
namespace {

// Wheatley's recursion in its plain form, every subset visited in one
// loop, full tables and signed sums: what the fast one must equal.
std::int64_t plain_wheatley_sum(const graph& g) {
    const std::size_t size = std::size_t{1} << g.n;
    const vmask full = all_vertices(g.n);
    std::vector<std::int64_t> prev(size, 0);
    std::vector<std::int64_t> cur(size, 0);
    const auto independent = [&](vmask a) {
        for (vmask x = a; x != 0; x &= x - 1)
            if ((g.adj[static_cast<std::size_t>(lowest(x))] & a) != 0) return std::int64_t{0};
        return std::int64_t{1};
    };
    for (vmask a = 1; a <= full; ++a) {
        if (!connected(g, a)) continue;
        const vmask m = a & (~a + 1);
        const vmask r = a ^ m;
        std::int64_t v = independent(a);
        for (vmask t = r; t != 0;) {  // B = m + (r minus a nonempty subset)
            t = (t - 1) & r;
            v -= prev[m | t] * independent(r ^ t);
        }
        prev[a] = v;
    }
    for (int k = 0; k < g.n; ++k) {
        cur = prev;
        for (vmask a = 1; a <= full; ++a) {
            if ((a & bit(k)) == 0 || !connected(g, a) || a == bit(k)) continue;
            const vmask x = a & ~bit(k);
            const vmask m = x & (~x + 1);
            const vmask r = x ^ m;
            std::int64_t v = prev[a];
            for (vmask t = r; t != 0;) {
                t = (t - 1) & r;
                v -= cur[m | t | bit(k)] * prev[(r ^ t) | bit(k)];
            }
            cur[a] = v;
        }
        prev.swap(cur);
    }
    return prev[full];
}

using testing::named_graph;

class OnSmallGraphs : public ::testing::TestWithParam<named_graph> {};

TEST_P(OnSmallGraphs, RecursionAndReductionsMatchEnumeration) {
    const graph& g = GetParam().g;
    sum_scratch s;
    const std::int64_t expected = testing::brute_sum(g);
    EXPECT_EQ(wheatley_sum(g, s), expected);
    EXPECT_EQ(biconnected_sum(g, s), expected);
}

INSTANTIATE_TEST_SUITE_P(Graphs, OnSmallGraphs, ::testing::ValuesIn(testing::small_graphs()),
                         [](const auto& p) {
                             std::string n = p.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(BiconnectedSum, CompleteGraphIsMinusFactorial) {
    sum_scratch s;
    std::int64_t factorial = 1;  // (n-2)!
    for (int n = 3; n <= 14; ++n) {
        if (n > 3) factorial *= n - 2;
        const graph k = testing::complete(n);
        EXPECT_EQ(wheatley_sum(k, s), -factorial) << "K" << n;
    }
}

TEST(BiconnectedSum, CyclesAreMinusOneToTheLength) {
    sum_scratch s;
    for (int n = 3; n <= 12; ++n) {
        const graph c = testing::cycle(n);
        EXPECT_EQ(wheatley_sum(c, s), n % 2 == 0 ? 1 : -1) << "C" << n;
        EXPECT_EQ(biconnected_sum(c, s), n % 2 == 0 ? 1 : -1) << "C" << n;
    }
}

// The recursion against its plain form, itself checked by enumeration below
// eight points, on random graphs of every density from 3 to 12 points (the
// fast loops take the three lowest points of a set at once, so sets of one
// to three points and more take different paths), with and without the
// processor's vector lanes, one scratch each for all so that nothing of a
// larger graph leaks into a smaller one.
TEST(BiconnectedSum, RecursionEqualsItsPlainForm) {
    sum_scratch s;
    sum_scratch narrow;
    narrow.wide_lanes = false;
    for (int n = 3; n <= 7; ++n) {
        for (std::uint64_t k = 0; k < 40; ++k) {
            const graph g = testing::random_graph(n, 7000 + k, 4 + static_cast<unsigned>(k % 12));
            EXPECT_EQ(plain_wheatley_sum(g), testing::brute_sum(g)) << "n " << n << " case " << k;
        }
    }
    int nonzero = 0;
    for (int n = 3; n <= 12; ++n) {
        for (std::uint64_t k = 0; k < (n <= 10 ? 60u : 12u); ++k) {
            const graph g = testing::random_graph(n, 31000 + k * 13 + static_cast<std::uint64_t>(n),
                                                  3 + static_cast<unsigned>(k % 13));
            const std::int64_t plain = plain_wheatley_sum(g);
            EXPECT_EQ(wheatley_sum(g, s), plain) << "n " << n << " case " << k;
            EXPECT_EQ(wheatley_sum(g, narrow), plain) << "narrow, n " << n << " case " << k;
            nonzero += plain != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(nonzero, 100);
}

// The degree-2 shortcut on graphs chosen to have such vertices, at 8 points
// where enumeration is still quick for sparse graphs: the recursion alone is
// the judge there, and enumeration checks both below.
TEST(BiconnectedSum, ReductionsAgreeWithRecursionAtEightPoints) {
    sum_scratch s;
    int with_degree_two = 0;
    for (std::uint64_t k = 0; k < 400; ++k) {
        const graph g = testing::random_graph(8, 90000 + k, 5 + static_cast<unsigned>(k % 9));
        bool has = false;
        for (int v = 0; v < 8; ++v)
            has = has || degree(g, v) == 2;
        with_degree_two += has && biconnected(g) ? 1 : 0;
        EXPECT_EQ(biconnected_sum(g, s), wheatley_sum(g, s)) << "case " << k;
    }
    EXPECT_GT(with_degree_two, 20);
}

// Graphs glued along a shared set of k points (0..k-1), with the shared
// points bonded or not, so that pairs and triangles separate them: the
// shortcuts are judged by enumeration up to 7 points and by the recursion
// (itself checked by enumeration) up to 9.
graph glued(std::uint64_t seed, int shared, bool bond_shared, int sides, int side_size) {
    sample_stream r(99u, seed);
    graph g = testing::empty_graph(shared + sides * side_size);
    for (int side = 0; side < sides; ++side) {
        const int first = shared + side * side_size;
        std::vector<int> v;
        v.reserve(static_cast<std::size_t>(shared + side_size));
        for (int i = 0; i < shared; ++i)
            v.push_back(i);
        for (int i = 0; i < side_size; ++i)
            v.push_back(first + i);
        for (std::size_t i = 0; i < v.size(); ++i)
            for (std::size_t j = i + 1; j < v.size(); ++j)
                if (static_cast<int>(i) >= shared || static_cast<int>(j) >= shared)
                    if (r.below(16) < 11) add_edge(g, v[i], v[j]);
    }
    if (bond_shared)
        for (int i = 0; i < shared; ++i)
            for (int j = i + 1; j < shared; ++j)
                add_edge(g, i, j);
    return g;
}

TEST(BiconnectedSum, SeparatingPairsAndTriangles) {
    sum_scratch s;
    struct shape_case {
        int shared;
        bool bond;
        int sides;
        int size;
    };
    const shape_case cases[] = {{2, false, 2, 2}, {2, true, 2, 2}, {2, false, 3, 1},
                                {2, false, 2, 3}, {3, true, 2, 2}, {2, false, 3, 2},
                                {3, true, 2, 3},  {2, true, 3, 2}, {3, false, 2, 2}};
    int checked = 0;
    for (const shape_case& c : cases) {
        for (std::uint64_t k = 0; k < 60; ++k) {
            const graph g = glued(k * 31 + static_cast<std::uint64_t>(c.shared * 7 + c.sides),
                                  c.shared, c.bond, c.sides, c.size);
            const std::int64_t fast = biconnected_sum(g, s);
            const std::int64_t expected = g.n <= 7 ? testing::brute_sum(g) : wheatley_sum(g, s);
            EXPECT_EQ(fast, expected) << "shared " << c.shared << " bonded " << c.bond << " sides "
                                      << c.sides << " size " << c.size << " case " << k;
            checked += biconnected(g) ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 200);
}

// The triangle has a degree-2 vertex whose neighbours overlap and yet
// S = -1: the pairing of subgraphs needs a fourth point.
TEST(BiconnectedSum, TriangleIsNotReducedToZero) {
    sum_scratch s;
    EXPECT_EQ(biconnected_sum(testing::complete(3), s), -1);
    EXPECT_EQ(testing::brute_sum(testing::complete(3)), -1);
}

TEST(BiconnectedSum, GraphsWithArticulationPointsSumToZero) {
    sum_scratch s;
    // Two triangles sharing vertex 2: the bow tie.
    graph g = testing::empty_graph(5);
    add_edge(g, 0, 1);
    add_edge(g, 1, 2);
    add_edge(g, 0, 2);
    add_edge(g, 2, 3);
    add_edge(g, 3, 4);
    add_edge(g, 2, 4);
    EXPECT_FALSE(biconnected(g));
    EXPECT_EQ(wheatley_sum(g, s), 0);
    EXPECT_EQ(testing::brute_sum(g), 0);
}

}  // namespace
}  // namespace quorbel::mayer
