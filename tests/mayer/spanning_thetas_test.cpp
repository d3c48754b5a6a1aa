// Spanning thetas against two brute forces: every labelled theta of K_n
// tried against small graphs of every density, and, on rings with a few
// chords as high dimensions give, every spanning subgraph of n + 1 bonds
// that is 2-connected with two points of three bonds not bonded to each
// other.
#include "mayer/graphs/spanning_thetas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <unordered_set>
#include <vector>

#include "wide_cases.hpp"

namespace quorbel::mayer::graphs {
namespace {

// Numbers the pairs a < b without gaps from 0, in either order of arguments: (2, 4) and (4, 2)
// both give 4 * 3 / 2 + 2 = 8. The points must differ. On n points the indices stay below
// n(n-1)/2, so a 64-bit mask holds them up to n = 11.
int pair_index(int a, int b) {
    if (a > b) std::swap(a, b);
    return b * (b - 1) / 2 + a;
}

// The bonds of every labelled theta on n points, as masks of pair indices.
std::vector<std::uint64_t> all_thetas(int n) {
    std::unordered_set<std::uint64_t> seen;
    // a <= b <= c are the bonds of the three paths between the hubs, n + 1 in all. Starting at 2
    // keeps the hubs from being bonded to each other, and the two loop bounds force b >= a and c
    // >= b, so each type comes up once: for n = 7 these are (2, 2, 4) and (2, 3, 3).
    for (int a = 2; 3 * a <= n + 1; ++a) {
        for (int b = a; a + 2 * b <= n + 1; ++b) {
            const int c = n + 1 - a - b;
            std::vector<int> p(static_cast<std::size_t>(n));
            std::iota(p.begin(), p.end(), 0);
            do {
                std::uint64_t bonds = 0;
                // p[0] and p[1] are the hubs; place runs on across the three paths, whose inner
                // points (a-1) + (b-1) + (c-1) = n - 2 use up the rest of p exactly.
                int place = 2;
                for (const int steps : {a, b, c}) {
                    int last = p[0];
                    for (int i = 1; i < steps; ++i, ++place) {
                        bonds |= std::uint64_t{1}
                                 << pair_index(last, p[static_cast<std::size_t>(place)]);
                        last = p[static_cast<std::size_t>(place)];
                    }
                    bonds |= std::uint64_t{1} << pair_index(last, p[1]);
                }
                // Swapped hubs or swapped paths of equal length give the same mask, which the set
                // keeps once: for n = 5 the 120 orders leave 120 / (2 * 6) = 10 thetas.
                seen.insert(bonds);
            } while (std::next_permutation(p.begin(), p.end()));
        }
    }
    return {seen.begin(), seen.end()};
}

template <class M>
std::uint64_t bond_mask(const wide_graph<M>& g) {
    std::uint64_t m = 0;
    for (int a = 0; a < g.n; ++a)
        for (int b = a + 1; b < g.n; ++b)
            if (adjacent(g, a, b)) m |= std::uint64_t{1} << pair_index(a, b);
    return m;
}

TEST(SpanningThetas, CountEveryLabelledThetaOfSmallGraphs) {
    for (int n = 5; n <= 8; ++n) {
        const std::vector<std::uint64_t> thetas = all_thetas(n);
        // K_n holds them all: n!/(2 sym) of each type.
        wide_graph<set64> k;
        k.n = n;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                add_edge(k, a, b);
        EXPECT_EQ(spanning_theta_count(k, 1u << 30, nullptr).thetas,
                  static_cast<double>(thetas.size()))
            << n;
        for (std::uint64_t i = 0; i < 300; ++i) {
            const auto density = 6 + static_cast<unsigned>(i % 10);
            const auto g = testing::random_wide<set64>(n, 900 + i, density);
            const std::uint64_t bonds = bond_mask(g);
            // A theta lies in g when none of its bonds is missing from g's mask.
            const auto want = static_cast<double>(std::count_if(
                thetas.begin(), thetas.end(), [&](std::uint64_t t) { return (t & ~bonds) == 0; }));
            EXPECT_EQ(spanning_theta_count(g, 1u << 30, nullptr).thetas, want)
                << n << " case " << i;
            // The same graph at 128 bits, its points renamed.
            const std::vector<int> to = testing::shuffled(n, i);
            const auto h = testing::relabelled<set128>(g, to, n);
            EXPECT_EQ(spanning_theta_count(h, 1u << 30, nullptr).thetas, want)
                << n << " case " << i;
        }
    }
}

// Tries each choice of n + 1 bonds, so g must have at least that many, and the cost is C(m, n + 1)
// for m bonds: fit for sparse graphs only.
template <class M>
double thetas_by_subsets(const wide_graph<M>& g) {
    std::vector<std::pair<int, int>> bonds;
    for (int a = 0; a < g.n; ++a)
        for (int b = a + 1; b < g.n; ++b)
            if (adjacent(g, a, b)) bonds.emplace_back(a, b);
    const auto m = bonds.size();
    const auto keep = static_cast<std::size_t>(g.n + 1);
    std::vector<bool> chosen(m, false);
    // With the chosen flags first, the order is the last one, from which prev_permutation reaches
    // each choice exactly once.
    std::fill(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(keep), true);
    double found = 0.0;
    do {
        wide_graph<M> h;
        h.n = g.n;
        for (std::size_t i = 0; i < m; ++i)
            if (chosen[i]) add_edge(h, bonds[i].first, bonds[i].second);
        std::vector<int> hubs;
        bool twos = true;
        for (int v = 0; v < g.n; ++v) {
            const int k = degree(h, v);
            if (k == 3)
                hubs.push_back(v);
            else if (k != 2)
                twos = false;
        }
        // Degrees alone would also admit two cycles joined by a path, or a cycle apart from the
        // rest; biconnected rules these out.
        if (twos && hubs.size() == 2 && !adjacent(h, hubs[0], hubs[1]) && biconnected(h))
            found += 1.0;
    } while (std::prev_permutation(chosen.begin(), chosen.end()));
    return found;
}

template <class M>
void check_rings_with_chords(int n, int chords, std::uint64_t cases) {
    for (std::uint64_t i = 0; i < cases; ++i) {
        const auto g = testing::ring_with_chords<M>(n, chords, 50 + i);
        EXPECT_EQ(spanning_theta_count(g, 1u << 30, nullptr).thetas, thetas_by_subsets(g))
            << n << " with " << chords << " chords, case " << i;
    }
}

TEST(SpanningThetas, CountThoseOfRingsWithChords) {
    for (int chords = 1; chords <= 5; ++chords) {
        check_rings_with_chords<set64>(24, chords, 12);
        // A ring of 90 with 4 chords has C(94, 91) = 134044 choices, with 5 already C(95, 91) =
        // 3183545, so the wide case stops at 4 and runs fewer graphs there.
        if (chords <= 4) check_rings_with_chords<set128>(90, chords, chords <= 3 ? 6 : 2);
    }
}

TEST(SpanningThetas, ABudgetEndsTheSearchAndSaysSo) {
    wide_graph<set64> k;
    k.n = 14;
    for (int a = 0; a < k.n; ++a)
        for (int b = a + 1; b < k.n; ++b)
            add_edge(k, a, b);
    const theta_count c = spanning_theta_count(k, 10000, nullptr);
    EXPECT_FALSE(c.complete);
    // The step count passes the budget rather than stopping at it.
    EXPECT_GT(c.steps, 10000u);
    // A bare ring has none, and no search.
    EXPECT_EQ(spanning_theta_count(testing::ring_with_chords<set64>(30, 0, 1), 1, nullptr).thetas,
              0.0);
}

}  // namespace
}  // namespace quorbel::mayer::graphs
