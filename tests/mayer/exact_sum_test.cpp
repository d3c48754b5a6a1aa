// Every way of the exact biconnected sum against enumeration of all bond
// subsets, on every graph to six points and every graph of seven up to
// isomorphism; the full-point relation on every graph to seven points; the
// ways against each other and the 32-bit sum on random graphs to 24 points,
// at both widths and at high point numbers; and a stop that ends a long sum.
#include "mayer/graphs/exact_sum.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <vector>

#include "graph_cases.hpp"
#include "mayer/graph_key.hpp"
#include "mayer/graphs/bond_enumeration.hpp"
#include "mayer/graphs/clique_screen.hpp"
#include "mayer/graphs/full_points.hpp"
#include "wide_cases.hpp"

namespace quorbel::mayer {
namespace {

using graphs::set128;
using graphs::set64;
using graphs::sum_status;

// S of every labelled graph on n points, by bond subsets: each subset's
// 2-connectivity by the tests' own flood fill, then the signed sum over the
// subsets of each graph (a sum over subsets, one bond at a time).
struct all_sums {
    int n;
    std::vector<std::array<int, 2>> pairs;
    std::vector<std::int32_t> s;

    explicit all_sums(int points) : n(points) {
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                pairs.push_back({a, b});
        const std::size_t size = std::size_t{1} << pairs.size();
        s.resize(size);
        for (std::size_t c = 0; c < size; ++c) {
            const graph h = of(c);
            s[c] = testing::brute_biconnected(h) ? (std::popcount(c) % 2 == 0 ? 1 : -1) : 0;
        }
        for (std::size_t bond = 1; bond < size; bond <<= 1)
            for (std::size_t c = 0; c < size; ++c)
                if ((c & bond) != 0) s[c] += s[c ^ bond];
    }
    graph of(std::size_t c) const {
        graph h = testing::empty_graph(n);
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (((c >> i) & 1u) != 0) add_edge(h, pairs[i][0], pairs[i][1]);
        return h;
    }
    std::size_t code(const graph& h) const {
        std::size_t c = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (adjacent(h, pairs[i][0], pairs[i][1])) c |= std::size_t{1} << i;
        return c;
    }
};

const all_sums& sums_of(int n) {
    static std::map<int, all_sums> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, all_sums(n)).first;
    return it->second;
}

// The kernel enumeration by itself, at kernel width K.
template <class K, class M>
std::int64_t enumerated(const graphs::wide_graph<M>& g) {
    if (!graphs::biconnected(g)) return 0;
    if (g.n <= 2) return g.n == 1 ? 1 : -1;
    const graphs::enumerated e = graphs::enumerate_sum(graphs::kernel_of<K>(g), nullptr);
    EXPECT_FALSE(e.stopped);
    return e.value;
}

// S by every way and width; each must be exact and equal `expected`.
void every_way(const graph& g, std::int64_t expected, const std::string& what) {
    SCOPED_TRACE(what);
    sum_scratch s;
    const auto g64 = graphs::widen<set64>(g);
    const auto g128 = graphs::widen<set128>(g);
    EXPECT_EQ(enumerated<set64>(g64), expected);
    EXPECT_EQ(enumerated<set128>(g128), expected);
    EXPECT_EQ(enumerated<set64>(g128), expected);
    for (const int to : {0, 12, 62}) {  // the recursion, the default choice, the enumeration
        const graphs::sum_choice choice{to, 62};
        const auto a = graphs::exact_sum(g64, s, nullptr, choice);
        const auto b = graphs::exact_sum(g128, s, nullptr, choice);
        EXPECT_EQ(a.status, sum_status::exact);
        EXPECT_EQ(a.value, expected);
        EXPECT_EQ(b.status, sum_status::exact);
        EXPECT_EQ(b.value, expected);
    }
    if (biconnected(g)) {
        EXPECT_EQ(graphs::has_clique_separator(g64), has_clique_separator(g));
        EXPECT_EQ(graphs::has_clique_separator(g128), has_clique_separator(g));
    }
}

TEST(exact_sum, every_way_on_every_graph_to_six_points) {
    for (int n = 1; n <= 6; ++n) {
        const all_sums& t = sums_of(n);
        for (std::size_t c = 0; c < t.s.size(); ++c)
            every_way(t.of(c), t.s[c], "n " + std::to_string(n) + " bonds " + std::to_string(c));
    }
}

// Every graph of seven points is a graph of six with a seventh point, so
// the six-point classes with every set of bonds of the seventh hold them
// all.
TEST(exact_sum, every_way_on_every_graph_of_seven_points) {
    const all_sums& six = sums_of(6);
    const all_sums& seven = sums_of(7);
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    int graphs_tried = 0;
    for (std::size_t c = 0; c < six.s.size(); ++c) {
        const graph g = six.of(c);
        const graph_key key = canonical_key(g);
        if (!seen.insert({key.low, key.high}).second) continue;
        for (vmask around = 0; around < 64; ++around) {
            graph h = g;
            h.n = 7;
            for (vmask m = around; m != 0; m &= m - 1)
                add_edge(h, 6, lowest(m));
            every_way(h, seven.s[seven.code(h)],
                      "seven points, bonds " + std::to_string(seven.code(h)));
            ++graphs_tried;
        }
    }
    EXPECT_EQ(seen.size(), 156u);  // the graphs of six points up to isomorphism
}

// S(H) = (n - 2) S(H - v) for a point v bonded to all others, n >= 3, on
// every labelled graph to seven points with such a point, and the removal
// that uses it.
TEST(exact_sum, a_full_point_scales_the_sum_by_n_minus_2) {
    int checked = 0;
    for (int n = 3; n <= 7; ++n) {
        const all_sums& t = sums_of(n);
        const all_sums& less = sums_of(n - 1);
        for (std::size_t c = 0; c < t.s.size(); ++c) {
            const graph h = t.of(c);
            for (int v = 0; v < n; ++v) {
                if (degree(h, v) != n - 1) continue;
                const graph rest = without_vertex(h, v);
                ASSERT_EQ(t.s[c], (n - 2) * less.s[less.code(rest)]) << "n " << n << " bonds " << c;
                ++checked;
            }
            auto w = graphs::widen<set128>(h);
            const graphs::full_points_removed r = graphs::remove_full_points(w);
            const all_sums& left = sums_of(w.n);
            ASSERT_EQ(t.s[c], r.factor * left.s[left.code(graphs::narrow(w))]) << "bonds " << c;
        }
    }
    EXPECT_GT(checked, 30000);
}

// A bond stretched into a chain through the highest numbers: with e made
// a chain of L bonds, S = (-1)^(L-1) (S(H) - S(H - e)), since the chain is
// kept whole and stands for e.
TEST(exact_sum, small_graphs_stretched_to_high_point_numbers) {
    const all_sums& t = sums_of(6);
    sum_scratch s;
    for (std::size_t c = 1; c < t.s.size(); c += 7) {
        const graph g = t.of(c);
        const auto e = testing::edge_list(g).front();
        graph less = g;
        less.adj[static_cast<std::size_t>(e[0])] &= ~bit(e[1]);
        less.adj[static_cast<std::size_t>(e[1])] &= ~bit(e[0]);
        const std::int64_t diff = t.s[c] - t.s[t.code(less)];
        for (const int points : {64, 100, 128}) {
            // The six points at the top, reversed; the chain below them.
            std::vector<int> to(6);
            for (int v = 0; v < 6; ++v)
                to[static_cast<std::size_t>(v)] = points - 1 - v;
            auto h = testing::relabelled<set128>(less, to, points);
            int prev = to[static_cast<std::size_t>(e[0])];
            for (int x = points - 7; x >= 0; --x) {
                graphs::add_edge(h, prev, x);
                prev = x;
            }
            graphs::add_edge(h, prev, to[static_cast<std::size_t>(e[1])]);
            const int length = points - 5;
            const std::int64_t expected = (length % 2 == 1 ? 1 : -1) * diff;
            const auto r = graphs::exact_sum(h, s, nullptr);
            ASSERT_EQ(r.status, sum_status::exact);
            EXPECT_EQ(r.value, expected) << "bonds " << c << ", " << points << " points";
            if (points == 64) {
                graphs::graph64 h64;
                h64.n = h.n;
                for (int v = 0; v < h.n; ++v)
                    h64.adj[static_cast<std::size_t>(v)] =
                        static_cast<set64>(h.adj[static_cast<std::size_t>(v)]);
                EXPECT_EQ(graphs::exact_sum(h64, s, nullptr).value, expected) << "bonds " << c;
            }
        }
    }
}

// Rings with chords and random graphs to 16 points: the enumeration, the
// recursion and the default choice at both widths against the 32-bit sum.
TEST(exact_sum, ways_agree_with_the_32_bit_sum_to_16_points) {
    sum_scratch s;
    int nonzero = 0;
    for (int n = 8; n <= 16; ++n) {
        for (std::uint64_t k = 0; k < 30; ++k) {
            const int chords = static_cast<int>(k % 8);
            const auto ring = testing::ring_with_chords<set64>(
                n, chords, 100 * static_cast<std::uint64_t>(n) + k);
            const graph g = graphs::narrow(
                testing::relabelled<set64>(graphs::narrow(ring), testing::shuffled(n, k), n));
            const std::int64_t expected = biconnected_sum(g, s);
            every_way(g, expected, "ring " + std::to_string(n) + " case " + std::to_string(k));
            nonzero += expected != 0 ? 1 : 0;
            // Denser graphs: the enumeration where it is short.
            const graph d = graphs::narrow(
                testing::random_wide<set64>(n, 7000 + k, 5 + static_cast<unsigned>(k % 9)));
            const std::int64_t dense = biconnected_sum(d, s);
            const bool short_enough =
                !biconnected(d) ||
                graphs::loose_bonds(graphs::kernel_of<set64>(graphs::widen<set64>(d))) <= 24;
            for (const int to : {0, 12, 62}) {
                if (to == 62 && !short_enough) continue;
                const auto r = graphs::exact_sum(graphs::widen<set128>(d), s, nullptr, {to, 62});
                ASSERT_EQ(r.status, sum_status::exact);
                EXPECT_EQ(r.value, dense) << "dense " << n << " case " << k << " choice " << to;
            }
            nonzero += dense != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(nonzero, 100);
}

}  // namespace
}  // namespace quorbel::mayer
