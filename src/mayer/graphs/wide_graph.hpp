// Overlap graphs of up to 128 points: adjacency as one mask a point, of the
// width chosen by the order. The 32-bit graph of orders to 16 converts to it
// exactly; the operations are those of the 32-bit graph, for both widths.
#pragma once

#include <array>
#include <cstddef>

#include "mayer/graphs/point_set.hpp"
#include "mayer/overlap_graph.hpp"

namespace quorbel::mayer::graphs {

template <class M>
struct wide_graph {
    static constexpr int capacity = width<M>;
    int n = 0;
    std::array<M, static_cast<std::size_t>(capacity)> adj{};
};

using graph64 = wide_graph<set64>;
using graph128 = wide_graph<set128>;

template <class M>
bool adjacent(const wide_graph<M>& g, int a, int b) {
    return (g.adj[static_cast<std::size_t>(a)] & single<M>(b)) != 0;
}
template <class M>
void add_edge(wide_graph<M>& g, int a, int b) {
    g.adj[static_cast<std::size_t>(a)] |= single<M>(b);
    g.adj[static_cast<std::size_t>(b)] |= single<M>(a);
}
template <class M>
void remove_edge(wide_graph<M>& g, int a, int b) {
    g.adj[static_cast<std::size_t>(a)] &= ~single<M>(b);
    g.adj[static_cast<std::size_t>(b)] &= ~single<M>(a);
}
template <class M>
int degree(const wide_graph<M>& g, int v) {
    return count(g.adj[static_cast<std::size_t>(v)]);
}

// The same graph at the wider width (the points keep their numbers).
template <class M>
wide_graph<M> widen(const graph& g);
// The graph at 32 bits; only for n <= 16.
template <class M>
graph narrow(const wide_graph<M>& g);

template <class M>
int edge_count(const wide_graph<M>& g);

// The points of `within` reachable from `start` (a member of `within`)
// through points of `within`.
template <class M>
M reach(const wide_graph<M>& g, M within, int start);
// The points `seeds` (of `within` or not) and those of `within` reachable
// from them through points of `within`.
template <class M>
M spread(const wide_graph<M>& g, M within, M seeds);

// True when the points of `within` induce a connected subgraph (an empty
// set is not connected).
template <class M>
bool connected(const wide_graph<M>& g, M within);

// The articulation points of the component of lowest(within) in the graph
// induced by `within`, and that component: one depth-first search with low
// points (J. Hopcroft and R. E. Tarjan, Commun. ACM 16, 372 (1973)), linear
// in the bonds, where a flood fill a point would be quadratic.
template <class M>
struct cut_search {
    M reached = 0;
    M cut = 0;
};
template <class M>
cut_search<M> cut_points(const wide_graph<M>& g, M within);

// The articulation points of a connected graph.
template <class M>
M articulation_points(const wide_graph<M>& g) {
    return cut_points(g, first_points<M>(g.n)).cut;
}

// 2-connected in the sense of Mayer's cluster diagrams: one point, one bond,
// or at least three points, connected and without an articulation point.
template <class M>
bool biconnected(const wide_graph<M>& g);

// The graph with point v deleted, the points above v moved down by one.
template <class M>
wide_graph<M> without_vertex(const wide_graph<M>& g, int v);

// The graph on the points of a mask, renumbered in increasing order.
template <class M>
wide_graph<M> induced(const wide_graph<M>& g, M keep);

}  // namespace quorbel::mayer::graphs
