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
#include <thread>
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
using graphs::set32;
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

// The kernel enumeration by itself, at kernel width K, splitting kernels at
// separating pairs from `split_from` bonds to decide.
template <class K, class M>
std::int64_t enumerated(const graphs::wide_graph<M>& g, int split_from = 8) {
    if (!graphs::biconnected(g)) return 0;
    if (g.n <= 2) return g.n == 1 ? 1 : -1;
    const graphs::enumerated e =
        graphs::enumerate_sum(graphs::kernel_of<K>(g), nullptr, split_from);
    EXPECT_FALSE(e.stopped);
    return e.value;
}

// S by every way and width; each must be exact and equal `expected`.
// The kernels of 64 and 128 bits, which the choice takes only for graphs of
// more than 32 branch points, and the enumeration that splits at every
// separating pair or never are checked where `all_kernels` asks.
void every_way(const graph& g, std::int64_t expected, const std::string& what,
               bool all_kernels = false) {
    SCOPED_TRACE(what);
    sum_scratch s;
    const auto g64 = graphs::widen<set64>(g);
    const auto g128 = graphs::widen<set128>(g);
    if (all_kernels) {
        EXPECT_EQ(enumerated<set32>(g64, 0), expected);     // split wherever a pair separates
        EXPECT_EQ(enumerated<set32>(g64, 1000), expected);  // never split
        EXPECT_EQ(enumerated<set64>(g128), expected);
        EXPECT_EQ(enumerated<set128>(g128), expected);
    }
    // The recursion at both widths, the default choice, the enumeration.
    const graphs::sum_choice recursion{0, 62};
    const graphs::sum_choice enumeration{62, 62};
    for (const auto& r :
         {graphs::exact_sum(g64, s, nullptr, recursion),
          graphs::exact_sum(g128, s, nullptr, recursion), graphs::exact_sum(g64, s, nullptr),
          graphs::exact_sum(g128, s, nullptr, enumeration)}) {
        EXPECT_EQ(r.status, sum_status::exact);
        EXPECT_EQ(r.value, expected);
    }
    if (biconnected(g)) {
        if (g.n >= 3) {
            EXPECT_EQ(graphs::loose_bonds_of(g64),
                      graphs::loose_bonds(graphs::kernel_of<set32>(g64)));
        }
        EXPECT_EQ(graphs::has_clique_separator(g64), has_clique_separator(g));
        EXPECT_EQ(graphs::has_clique_separator(g128), has_clique_separator(g));
    }
}

TEST(ExactSum, EveryWayOnEveryGraphToSixPoints) {
    for (int n = 1; n <= 6; ++n) {
        const all_sums& t = sums_of(n);
        for (std::size_t c = 0; c < t.s.size(); ++c)
            every_way(t.of(c), t.s[c], "n " + std::to_string(n) + " bonds " + std::to_string(c),
                      true);
    }
}

// Every graph of seven points is a graph of six with a seventh point, so
// the six-point classes with every set of bonds of the seventh hold them
// all.
TEST(ExactSum, EveryWayOnEveryGraphOfSevenPoints) {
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
TEST(ExactSum, AFullPointScalesTheSumByNMinus2) {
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
            std::int64_t scaled = left.s[left.code(graphs::narrow(w))];
            ASSERT_TRUE(graphs::scale(scaled, r));
            ASSERT_EQ(t.s[c], scaled) << "bonds " << c;
        }
    }
    EXPECT_GT(checked, 30000);
}

// A bond stretched into a chain through the highest numbers: with e made
// a chain of L bonds, S = (-1)^(L-1) (S(H) - S(H - e)), since the chain is
// kept whole and stands for e.
TEST(ExactSum, SmallGraphsStretchedToHighPointNumbers) {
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
TEST(ExactSum, WaysAgreeWithThe32BitSumTo16Points) {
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
            if (n > 12 && k >= 8) continue;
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

// The same sum with every chain of degree-2 points shortened by two bonds at
// a time while it has four or more (the chain is kept whole in every
// 2-connected subgraph, and two bonds fewer leave its sign): a graph small
// enough for the 32-bit sum, found by a walk of the tests' own.
template <class M>
graph shortened(const graphs::wide_graph<M>& g) {
    std::vector<int> keep_as(static_cast<std::size_t>(g.n), -1);
    int kept = 0;
    for (int v = 0; v < g.n; ++v)
        if (graphs::degree(g, v) >= 3) keep_as[static_cast<std::size_t>(v)] = kept++;
    graph h = testing::empty_graph(0);
    std::vector<std::array<int, 2>> bonds;
    for (int b = 0; b < g.n; ++b) {
        if (keep_as[static_cast<std::size_t>(b)] < 0) continue;
        for (int x = 0; x < g.n; ++x) {
            if (!graphs::adjacent(g, b, x)) continue;
            std::vector<int> chain{b, x};
            while (keep_as[static_cast<std::size_t>(chain.back())] < 0) {
                const int cur = chain.back();
                const int prev = chain[chain.size() - 2];
                for (int y = 0; y < g.n; ++y)
                    if (y != prev && graphs::adjacent(g, cur, y)) {
                        chain.push_back(y);
                        break;
                    }
            }
            if (chain.back() < b) continue;  // each chain once
            std::size_t length = chain.size() - 1;
            while (length >= 4)
                length -= 2;
            int prev = keep_as[static_cast<std::size_t>(b)];
            for (std::size_t i = 1; i < length; ++i) {
                bonds.push_back({prev, kept});
                prev = kept++;
            }
            bonds.push_back({prev, keep_as[static_cast<std::size_t>(chain.back())]});
        }
    }
    h.n = kept;
    if (kept > max_order) return h;  // too large: the caller looks at n alone
    for (const auto& e : bonds)
        add_edge(h, e[0], e[1]);
    return h;
}

// Rings of 17 to 24 points with up to ten chords, labels shuffled: every
// kernel width and both graph widths agree, and with the 32-bit sum of the
// shortened graph where that has 16 points or fewer; at 64 and 128 points
// the same.
TEST(ExactSum, WaysAgreeOnRingsWithChordsTo128Points) {
    sum_scratch s;
    int against_narrow = 0;
    int nonzero = 0;
    for (const int n : {17, 20, 24, 64, 100, 128}) {
        for (std::uint64_t k = 0; k < (n <= 24 ? 60u : 30u); ++k) {
            const int chords = static_cast<int>(k % 11);
            const auto ring = testing::ring_with_chords<set128>(
                n, chords, 1000 * static_cast<std::uint64_t>(n) + k);
            const auto g = testing::relabelled<set128>(ring, testing::shuffled(n, k), n);
            SCOPED_TRACE(::testing::Message()
                         << n << " points, " << chords << " chords, case " << k);
            const std::int64_t v = enumerated<set128>(g);
            EXPECT_EQ(enumerated<set64>(g, 0), v);
            EXPECT_EQ(enumerated<set32>(g, 1000), v);
            const auto r = graphs::exact_sum(g, s, nullptr);
            EXPECT_EQ(r.status, sum_status::exact);
            EXPECT_EQ(r.value, v);
            if (n <= 64) {
                graphs::graph64 g64;
                g64.n = n;
                for (int a = 0; a < n; ++a)
                    g64.adj[static_cast<std::size_t>(a)] =
                        static_cast<set64>(g.adj[static_cast<std::size_t>(a)]);
                EXPECT_EQ(graphs::exact_sum(g64, s, nullptr).value, v);
            }
            const graph small = shortened(g);
            if (small.n <= max_order && small.n >= 3) {
                EXPECT_EQ(biconnected_sum(small, s), v);
                ++against_narrow;
            }
            nonzero += v != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(against_narrow, 100);
    EXPECT_GT(nonzero, 20);
}

// Dense graphs of 20 to 24 points whose full points leave 16 or fewer: the
// full points and the recursion, and the enumeration of what is left where
// it is short, against the 32-bit sum of what is left.
TEST(ExactSum, DenseGraphsTo24PointsShrinkByTheirFullPoints) {
    sum_scratch s;
    int nonzero = 0;
    int beyond = 0;
    for (const int n : {20, 24}) {
        for (std::uint64_t k = 0; k < 24; ++k) {
            const int full = n - 10 - static_cast<int>(k % 7);  // leaves 10 to 16 points
            const int rest = n - full;
            const graph base =
                testing::random_graph(rest, 300 + k, 4 + static_cast<unsigned>(k % 11));
            graphs::graph64 g = graphs::widen<set64>(base);
            g.n = n;
            for (int v = rest; v < n; ++v)
                for (int u = 0; u < n; ++u)
                    if (u != v) graphs::add_edge(g, u, v);
            const auto h = testing::relabelled<set128>(g, testing::shuffled(n, 50 + k), n);
            // The product in 64 bits or a sum that says it is beyond them.
            std::int64_t expected = biconnected_sum(base, s);
            bool fits = true;
            for (int m = n; m > rest; --m)
                fits = fits && !__builtin_mul_overflow(expected, std::int64_t{m - 2}, &expected);
            SCOPED_TRACE(::testing::Message() << n << " points, " << full << " full, case " << k);
            const auto r = graphs::exact_sum(h, s, nullptr);
            if (!fits) {
                EXPECT_EQ(r.status, sum_status::beyond);
                ++beyond;
                continue;
            }
            EXPECT_EQ(r.status, sum_status::exact);
            EXPECT_EQ(r.value, expected);
            EXPECT_EQ(graphs::exact_sum(g, s, nullptr, {0, 62}).value, expected);
            if (biconnected(base) &&
                graphs::loose_bonds(graphs::kernel_of<set32>(graphs::widen<set64>(base))) <= 20) {
                EXPECT_EQ(graphs::exact_sum(h, s, nullptr, {62, 62}).value, expected);
            }
            nonzero += expected != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(nonzero, 10);
    EXPECT_GT(beyond, 0);
}

// Where no way is exact the sum says so: a factor (n - 2)! beyond 64 bits,
// the Moebius ladder of 128 points, whose every point has three bonds (192
// bonds to decide, none screened out), and a dense graph of 40 points; a
// complete graph of 22 points is still exact.
TEST(ExactSum, SaysWhenNoWayIsExact) {
    sum_scratch s;
    std::int64_t factorial = 1;
    for (int m = 2; m <= 20; ++m)
        factorial *= m;
    graphs::graph128 k22;
    k22.n = 22;
    for (int a = 0; a < 22; ++a)
        for (int b = a + 1; b < 22; ++b)
            graphs::add_edge(k22, a, b);
    EXPECT_EQ(graphs::exact_sum(k22, s, nullptr).value, -factorial);
    graphs::graph128 k23 = k22;
    k23.n = 23;
    for (int a = 0; a < 22; ++a)
        graphs::add_edge(k23, a, 22);
    EXPECT_EQ(graphs::exact_sum(k23, s, nullptr).status, sum_status::beyond);
    graphs::graph128 ladder = testing::ring_with_chords<set128>(128, 0, 0);
    for (int v = 0; v < 64; ++v)
        graphs::add_edge(ladder, v, v + 64);
    const auto r = graphs::exact_sum(ladder, s, nullptr);
    EXPECT_EQ(r.status, sum_status::beyond);
    // K40 less a perfect matching: no full point, no separating clique, and
    // more cliques than the screen tries.
    graphs::graph64 dense;
    dense.n = 40;
    for (int a = 0; a < 40; ++a)
        for (int b = a + 1; b < 40; ++b)
            if (b != a + 1 || a % 2 != 0) graphs::add_edge(dense, a, b);
    EXPECT_EQ(graphs::exact_sum(dense, s, nullptr).status, sum_status::beyond);
}

// A sum of some ten minutes, the Moebius ladder of 40 points (60 bonds to decide,
// none screened out), ends when a stop is asked for from another thread.
TEST(ExactSum, ALongEnumerationStopsWhenAsked) {
    graphs::graph64 ladder = testing::ring_with_chords<set64>(40, 0, 0);
    for (int v = 0; v < 20; ++v)
        graphs::add_edge(ladder, v, v + 20);
    run::context ctx;
    std::atomic<bool> aborted{false};
    const run::unit_stop stop{ctx, aborted};
    sum_scratch s;
    std::thread asker([&aborted] { aborted.store(true, std::memory_order_relaxed); });
    const auto r = graphs::exact_sum(ladder, s, &stop);
    asker.join();
    EXPECT_EQ(r.status, sum_status::stopped);
    EXPECT_EQ(r.way, graphs::sum_way::enumeration);
}

}  // namespace
}  // namespace quorbel::mayer
