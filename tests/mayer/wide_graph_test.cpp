// The wide graph against the 32-bit one it must equal, at both widths, with
// the points at their own numbers and moved to high numbers of 64 and 100.
#include "mayer/graphs/wide_graph.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "graph_cases.hpp"
#include "wide_cases.hpp"

namespace quorbel::mayer {
namespace {

using graphs::set128;
using graphs::set64;

std::vector<graph> cases() {
    std::vector<graph> out;
    for (const auto& c : testing::small_graphs())
        out.push_back(c.g);
    for (int n = 8; n <= 16; ++n)
        for (std::uint64_t k = 0; k < 20; ++k)
            out.push_back(testing::random_graph(n, 5100 + 20 * static_cast<std::uint64_t>(n) + k,
                                                2 + static_cast<unsigned>(k % 10)));
    return out;
}

// The cut points by their definition, with the 32-bit flood fill.
vmask brute_cut_points(const graph& g) {
    vmask cut = 0;
    if (g.n < 3) return cut;
    for (int v = 0; v < g.n; ++v)
        if (!connected(g, all_vertices(g.n) & ~bit(v))) cut |= bit(v);
    return cut;
}

template <class M>
M image(vmask m, const std::vector<int>& to) {
    M out = 0;
    for (; m != 0; m &= m - 1)
        out |= graphs::single<M>(to[static_cast<std::size_t>(lowest(m))]);
    return out;
}

template <class M>
void same_as_narrow(const graph& g, int case_number) {
    const graphs::wide_graph<M> w = graphs::widen<M>(g);
    const vmask all = all_vertices(g.n);
    SCOPED_TRACE(::testing::Message() << "case " << case_number << ", width " << graphs::width<M>);
    const graph back = graphs::narrow(w);
    EXPECT_EQ(back.adj, g.adj);
    EXPECT_EQ(graphs::edge_count(w), edge_count(g));
    EXPECT_EQ(graphs::biconnected(w), biconnected(g));
    if (connected(g, all)) {
        EXPECT_EQ(graphs::articulation_points(w), M{brute_cut_points(g)});
    }
    sample_stream r(99u, static_cast<std::uint64_t>(case_number));
    for (int t = 0; t < 4; ++t) {
        const vmask within = static_cast<vmask>(r.below(1u << g.n)) | 1u;
        EXPECT_EQ(graphs::reach(w, M{within}, 0), M{reach(g, within, 0)});
        EXPECT_EQ(graphs::connected(w, M{within}), connected(g, within));
        const graphs::wide_graph<M> part = graphs::induced(w, M{within});
        EXPECT_EQ(graphs::narrow(part).adj, induced(g, within).adj);
    }
    for (int v = 0; v < g.n; ++v)
        EXPECT_EQ(graphs::narrow(graphs::without_vertex(w, v)).adj, without_vertex(g, v).adj);

    // The same graph with its points spread over the high numbers.
    const int points = graphs::width<M> == 64 ? 64 : 100;
    std::vector<int> to(static_cast<std::size_t>(g.n));
    for (int v = 0; v < g.n; ++v)
        to[static_cast<std::size_t>(v)] = points - 1 - (g.n - 1 - v) * 3 - (v % 2);
    const graphs::wide_graph<M> h = testing::relabelled<M>(g, to, points);
    const M mine = image<M>(all, to);
    const graphs::cut_search<M> c = graphs::cut_points(h, mine);
    EXPECT_EQ(c.reached, image<M>(reach(g, all, 0), to));
    if (connected(g, all)) {
        EXPECT_EQ(c.cut, image<M>(brute_cut_points(g), to));
    }
    EXPECT_EQ(graphs::connected(h, mine), connected(g, all));
    EXPECT_EQ(graphs::narrow(graphs::induced(h, mine)).adj, g.adj);
}

TEST(WideGraph, EqualsThe32BitGraphAtBothWidths) {
    int k = 0;
    for (const graph& g : cases()) {
        same_as_narrow<set64>(g, k);
        same_as_narrow<set128>(g, k);
        ++k;
    }
}

// A ring of every length to the full width, broken anywhere: the search
// that runs its whole length finds every inner point of a path a cut point.
TEST(WideGraph, RingsAndPathsToTheFullWidth) {
    for (int n : {3, 17, 63, 64, 65, 127, 128}) {
        graphs::graph128 ring = testing::ring_with_chords<set128>(n, 0, 0);
        EXPECT_TRUE(graphs::biconnected(ring)) << n;
        graphs::remove_edge(ring, n / 2, n / 2 + 1);
        EXPECT_FALSE(graphs::biconnected(ring)) << n;
        const set128 ends = graphs::single<set128>(n / 2) | graphs::single<set128>(n / 2 + 1);
        EXPECT_EQ(graphs::articulation_points(ring), graphs::first_points<set128>(n) & ~ends) << n;
        EXPECT_EQ(graphs::without_vertex(ring, n - 1).n, n - 1);
        if (n <= 64) {
            graphs::graph64 r64 = testing::ring_with_chords<set64>(n, 0, 0);
            graphs::remove_edge(r64, n / 2, n / 2 + 1);
            EXPECT_EQ(graphs::articulation_points(r64),
                      graphs::first_points<set64>(n) &
                          ~(graphs::single<set64>(n / 2) | graphs::single<set64>(n / 2 + 1)))
                << n;
        }
    }
}

}  // namespace
}  // namespace quorbel::mayer
