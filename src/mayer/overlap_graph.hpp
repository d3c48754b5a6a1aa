// The overlap graph of a configuration: vertex i is sphere i, an edge joins two
// spheres that overlap. Adjacency is a bit mask a vertex, so subsets of the
// vertices are masks too; everything here is exact integer work.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace quorbel::mayer {

// The largest order: vertex subsets are 32-bit masks, and the biconnected sum
// keeps two tables of 2^n entries and costs up to n·3^n steps a graph, which
// at 16 points is already minutes for the densest graphs.
inline constexpr int max_order = 16;

using vmask = std::uint32_t;

struct graph {
    int n = 0;
    std::array<vmask, max_order> adj{};
};

inline vmask bit(int v) {
    return vmask{1} << v;
}
inline vmask all_vertices(int n) {
    return (vmask{1} << n) - 1;
}
inline bool adjacent(const graph& g, int a, int b) {
    return (g.adj[static_cast<std::size_t>(a)] & bit(b)) != 0;
}
inline void add_edge(graph& g, int a, int b) {
    g.adj[static_cast<std::size_t>(a)] |= bit(b);
    g.adj[static_cast<std::size_t>(b)] |= bit(a);
}
inline int degree(const graph& g, int v) {
    return std::popcount(g.adj[static_cast<std::size_t>(v)]);
}
inline int lowest(vmask m) {
    return std::countr_zero(m);
}

int edge_count(const graph& g);

// The vertices of `within` reachable from `start` (a member of `within`)
// through vertices of `within`.
vmask reach(const graph& g, vmask within, int start);

// True when the vertices of `within` induce a connected subgraph (an empty
// set is not connected).
bool connected(const graph& g, vmask within);

// 2-connected in the sense of Mayer's cluster diagrams: one vertex, one edge,
// or at least three vertices, connected and without an articulation point.
bool biconnected(const graph& g);

// The graph with vertex v deleted, the vertices above v moved down by one.
graph without_vertex(const graph& g, int v);

// The graph on the vertices of a mask, renumbered in increasing order.
graph induced(const graph& g, vmask keep);

}  // namespace quorbel::mayer
