// Wide overlap graphs for the tests: rings with chords, as high-dimensional
// configurations give, and small graphs moved to high point numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "mayer/graphs/wide_graph.hpp"
#include "mayer/sample_stream.hpp"

namespace quorbel::mayer::testing {

// The ring 0 - 1 - ... - n-1 - 0 and c chords between random points (a
// chord already there, or a ring bond, is drawn again), from a fixed stream.
template <class M>
graphs::wide_graph<M> ring_with_chords(int n, int c, std::uint64_t index) {
    sample_stream r(2027u, index);
    graphs::wide_graph<M> g;
    g.n = n;
    for (int v = 0; v < n; ++v)
        graphs::add_edge(g, v, (v + 1) % n);
    for (int added = 0; added < c;) {
        const auto a = static_cast<int>(r.below(static_cast<std::uint32_t>(n)));
        const auto b = static_cast<int>(r.below(static_cast<std::uint32_t>(n)));
        if (a == b || graphs::adjacent(g, a, b)) continue;
        graphs::add_edge(g, a, b);
        ++added;
    }
    return g;
}

// Each bond present with probability numerator/16.
template <class M>
graphs::wide_graph<M> random_wide(int n, std::uint64_t index, unsigned numerator) {
    sample_stream r(4099u, index);
    graphs::wide_graph<M> g;
    g.n = n;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (r.below(16) < numerator) graphs::add_edge(g, a, b);
    return g;
}

// g with point v renamed to[v], in a graph of `points` points.
template <class M, class G>
graphs::wide_graph<M> relabelled(const G& g, const std::vector<int>& to, int points) {
    graphs::wide_graph<M> h;
    h.n = points;
    for (int a = 0; a < g.n; ++a)
        for (int b = a + 1; b < g.n; ++b)
            if (((g.adj[static_cast<std::size_t>(a)] >> b) & 1u) != 0)
                graphs::add_edge(h, to[static_cast<std::size_t>(a)],
                                 to[static_cast<std::size_t>(b)]);
    return h;
}

// A random order of 0 .. n-1, from a fixed stream.
inline std::vector<int> shuffled(int n, std::uint64_t index) {
    sample_stream r(77u, index);
    std::vector<int> p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        p[static_cast<std::size_t>(i)] = i;
    for (int i = n - 1; i > 0; --i)
        std::swap(p[static_cast<std::size_t>(i)],
                  p[static_cast<std::size_t>(r.below(static_cast<std::uint32_t>(i + 1)))]);
    return p;
}

}  // namespace quorbel::mayer::testing
