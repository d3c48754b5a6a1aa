// Keys and the memo of graph facts: labelled keys tell every graph apart,
// canonical keys exactly the isomorphism classes, the memo never answers
// with another graph's facts, and sampling through it gives the sums of the
// recursion whatever the memo held before.
#include "mayer/graph_memo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "graph_cases.hpp"
#include "mayer/biconnected_sum.hpp"
#include "mayer/method.hpp"
#include "mayer/shared_facts.hpp"

namespace quorbel::mayer {
namespace {

using key_pair = std::pair<std::uint64_t, std::uint64_t>;

key_pair as_pair(const graph_key& k) {
    return {k.low, k.high};
}

// Graph number `code` on n points: bond j of the pairs (a, b), a < b, in
// order, present when bit j of code is.
graph numbered(int n, std::uint64_t code) {
    graph g = testing::empty_graph(n);
    int j = 0;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b, ++j)
            if ((code >> j & 1u) != 0) add_edge(g, a, b);
    return g;
}

graph relabelled(const graph& g, const std::array<int, max_order>& to) {
    graph h = testing::empty_graph(g.n);
    for (int a = 0; a < g.n; ++a)
        for (int b = a + 1; b < g.n; ++b)
            if (adjacent(g, a, b))
                add_edge(h, to[static_cast<std::size_t>(a)], to[static_cast<std::size_t>(b)]);
    return h;
}

TEST(LabelledKey, TellsEveryGraphApart) {
    std::set<key_pair> keys;
    for (std::uint64_t code = 0; code < (1u << 10); ++code)
        keys.insert(as_pair(labelled_key(numbered(5, code))));
    EXPECT_EQ(keys.size(), 1024u);
    // At 16 points the rows straddle the two words: every single bond, and
    // the empty graphs of every order, have keys of their own.
    keys.clear();
    for (int n = 2; n <= max_order; ++n)
        keys.insert(as_pair(labelled_key(testing::empty_graph(n))));
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b) {
            graph g = testing::empty_graph(16);
            add_edge(g, a, b);
            keys.insert(as_pair(labelled_key(g)));
        }
    EXPECT_EQ(keys.size(), 15u + 120u);
}

// On 6 points there are 156 graphs up to isomorphism (OEIS A000088): the
// canonical keys of all 2^15 labelled graphs must fall into exactly that
// many classes, and a relabelled graph must keep its key.
TEST(CanonicalKey, ClassesAreTheIsomorphismClasses) {
    std::set<key_pair> classes;
    for (std::uint64_t code = 0; code < (1u << 15); ++code)
        classes.insert(as_pair(canonical_key(numbered(6, code))));
    EXPECT_EQ(classes.size(), 156u);
    sample_stream r(5u, 0);
    for (int n = 5; n <= 14; ++n) {
        for (std::uint64_t k = 0; k < 30; ++k) {
            const graph g = testing::random_graph(n, 700 + k, 4 + static_cast<unsigned>(k % 9));
            std::array<int, max_order> to{};
            std::iota(to.begin(), to.begin() + n, 0);
            for (int i = n - 1; i > 0; --i)
                std::swap(to[static_cast<std::size_t>(i)],
                          to[r.below(static_cast<std::uint32_t>(i + 1))]);
            EXPECT_EQ(canonical_key(g), canonical_key(relabelled(g, to)))
                << "n " << n << " case " << k;
        }
    }
}

// A memo of 16 slots under 2000 graphs: whatever it answers is the facts
// last stored for that very key.
TEST(GraphMemo, AnswersOnlyWithTheFactsOfTheKey) {
    graph_memo memo(4);
    std::vector<graph_key> keys;
    int found = 0;
    for (std::uint64_t code = 0; code < 2000; ++code) {
        keys.push_back(labelled_key(numbered(7, code * 977)));
        graph_facts f;
        f.s = static_cast<std::int64_t>(code);
        memo.store(keys.back(), f);
        for (std::size_t i = keys.size() >= 40 ? keys.size() - 40 : 0; i < keys.size(); ++i) {
            const graph_facts* got = memo.find(keys[i]);
            if (got == nullptr) continue;
            ++found;
            ASSERT_EQ(got->s, static_cast<std::int64_t>(i)) << "key " << i << " after " << code;
        }
    }
    EXPECT_GT(found, 2000);
}

// Whether some clique of two to n - 2 points disconnects g, over all vertex
// subsets and by the tests' own flood fill.
bool separated_by_some_clique(const graph& g) {
    const int n = g.n;
    for (vmask c = 1; c < all_vertices(n); ++c) {
        const int size = std::popcount(c);
        if (size < 2 || size > n - 2) continue;
        bool clique = true;
        for (vmask m = c; m != 0; m &= m - 1) {
            const vmask closed = g.adj[static_cast<std::size_t>(lowest(m))] | (m & ~(m - 1));
            clique = clique && (closed & c) == c;
        }
        if (clique && !testing::brute_connected(g, all_vertices(n) & ~c)) return true;
    }
    return false;
}

// Every graph on 4 to 6 points: a separating clique is found exactly when
// some clique's removal disconnects the graph, whether the graph is
// 2-connected or not (isolated points, pendant points, several components),
// and wherever a 2-connected one has one, enumeration gives S = 0.
TEST(ZeroBySeparator, EverySmallGraphWithASeparatingCliqueSumsToZero) {
    int zeros = 0;
    for (int n = 4; n <= 6; ++n) {
        const int pairs = n * (n - 1) / 2;
        for (std::uint32_t code = 0; code < (1u << pairs); ++code) {
            graph g = testing::empty_graph(n);
            int e = 0;
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b, ++e)
                    if ((code >> e & 1u) != 0) add_edge(g, a, b);
            const bool separating = separated_by_some_clique(g);
            ASSERT_EQ(has_clique_separator(g), separating) << "n " << n << " code " << code;
            if (!biconnected(g)) continue;
            ASSERT_EQ(zero_by_separator(g), separating) << "n " << n << " code " << code;
            if (!separating) continue;
            ++zeros;
            ASSERT_EQ(testing::brute_sum(g), 0) << "n " << n << " code " << code;
        }
    }
    EXPECT_GT(zeros, 1000);
}

// Random graphs of 4 to 16 points at densities 2/16 to 15/16, connected or
// not: the dense ones are mostly decided by a neighbourhood that is a
// clique, the sparse ones only by the enumeration, and every answer must be
// the subsets'.
TEST(HasCliqueSeparator, AgreesWithEverySubsetAtEveryDensity) {
    int separated = 0;
    int checked = 0;
    for (int n = 4; n <= 16; ++n) {
        // Past 12 points the subsets cost 2^n each: fewer cases.
        const std::uint64_t cases = n <= 12 ? 60 : 4;
        for (unsigned density = 2; density <= 15; ++density) {
            for (std::uint64_t k = 0; k < cases; ++k) {
                const graph g = testing::random_graph(n, 7000 + 100 * density + k, density);
                const bool separating = separated_by_some_clique(g);
                ASSERT_EQ(has_clique_separator(g), separating)
                    << "n " << n << " density " << density << " case " << k;
                separated += separating ? 1 : 0;
                ++checked;
            }
        }
    }
    EXPECT_GT(separated, checked / 4);
    EXPECT_LT(separated, checked - checked / 8);
}

TEST(ZeroBySeparator, OnlyWhereEnumerationGivesZero) {
    int zeros = 0;
    for (int n = 4; n <= 7; ++n) {
        for (std::uint64_t k = 0; k < 150; ++k) {
            const graph g = testing::random_graph(n, 4000 + k, 6 + static_cast<unsigned>(k % 8));
            if (!biconnected(g) || !zero_by_separator(g)) continue;
            ++zeros;
            EXPECT_EQ(testing::brute_sum(g), 0) << "n " << n << " case " << k;
        }
    }
    EXPECT_GT(zeros, 30);
}

// Through the memos, each configuration's S is the recursion's on its
// overlap graph, and its value is the same bits whether the workspace saw
// the configurations forwards, backwards or not at all before.
TEST(Sampler, MemoChangesNoSample) {
    for (const int n : {6, 8, 9}) {
        const sampler s({n, 3, 31u});
        constexpr std::uint64_t count = 1500;
        workspace forwards;
        workspace backwards;
        sum_scratch plain;
        std::vector<double> value(count);
        std::vector<std::int64_t> sums(count);
        for (std::uint64_t i = 0; i < count; ++i)
            value[i] = s.sample(i, forwards, &sums[i]);
        int nonzero = 0;
        for (std::uint64_t j = count; j-- > 0;) {
            std::int64_t again = 0;
            const double v = s.sample(j, backwards, &again);
            ASSERT_EQ(v, value[j]) << "n " << n << " configuration " << j;
            ASSERT_EQ(again, sums[j]) << "n " << n << " configuration " << j;
            const graph g = s.configuration(j, backwards);
            const std::int64_t direct = biconnected(g) ? wheatley_sum(g, plain) : 0;
            ASSERT_EQ(sums[j], direct) << "n " << n << " configuration " << j;
            nonzero += direct != 0 ? 1 : 0;
        }
        EXPECT_GT(nonzero, 10) << "n " << n;
    }
}

}  // namespace
}  // namespace quorbel::mayer

namespace quorbel::mayer {
namespace {

// Four threads sharing one table give the tallies of one thread without
// it, configuration by configuration; and the table answers the repeats.
TEST(SharedFacts, ThreadsSharingATableChangeNoTally) {
    const sampler s({9, 3, 41u});
    constexpr std::uint64_t count = 6000;
    constexpr unsigned threads = 4;
    std::vector<tally> alone(threads);
    for (unsigned k = 0; k < threads; ++k) {
        workspace w;
        s.evaluate(k * count, count, alone[k], w);
    }
    shared_facts table(4);  // small shards, so that they also evict
    std::vector<tally> shared(threads);
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) {
        pool.emplace_back([&, k] {
            workspace w;
            w.shared = &table;
            s.evaluate(k * count, count, shared[k], w);
        });
    }
    for (std::thread& t : pool)
        t.join();
    for (unsigned k = 0; k < threads; ++k)
        EXPECT_EQ(shared[k], alone[k]) << "thread " << k;
    EXPECT_GT(table.lookups(), 100u);
    EXPECT_GT(table.hits(), 10u);
    EXPECT_EQ(table.capacity_bytes(), 64u * 16u * graph_memo::slot_bytes);
}

}  // namespace
}  // namespace quorbel::mayer
