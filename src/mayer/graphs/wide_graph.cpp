// Connectivity of wide overlap graphs: bit-parallel flood fills, and one
// depth-first search for the articulation points.
#include "mayer/graphs/wide_graph.hpp"

#include <algorithm>

namespace quorbel::mayer::graphs {

template <class M>
wide_graph<M> widen(const graph& g) {
    wide_graph<M> w;
    w.n = g.n;
    for (int v = 0; v < g.n; ++v)
        w.adj[static_cast<std::size_t>(v)] = M{g.adj[static_cast<std::size_t>(v)]};
    return w;
}

template <class M>
graph narrow(const wide_graph<M>& g) {
    graph h;
    h.n = g.n;
    for (int v = 0; v < g.n; ++v)
        h.adj[static_cast<std::size_t>(v)] = static_cast<vmask>(g.adj[static_cast<std::size_t>(v)]);
    return h;
}

template <class M>
int edge_count(const wide_graph<M>& g) {
    int twice = 0;
    for (int v = 0; v < g.n; ++v)
        twice += degree(g, v);
    return twice / 2;
}

template <class M>
M reach(const wide_graph<M>& g, M within, int start) {
    return spread(g, within, single<M>(start));
}

template <class M>
M spread(const wide_graph<M>& g, M within, M seeds) {
    M seen = seeds;
    M frontier = seen;
    while (frontier != 0) {
        M next = 0;
        for (M f = frontier; f != 0; f &= f - 1)
            next |= g.adj[static_cast<std::size_t>(lowest(f))];
        next &= within & ~seen;
        seen |= next;
        frontier = next;
    }
    return seen;
}

template <class M>
bool connected(const wide_graph<M>& g, M within) {
    if (within == 0) return false;
    return reach(g, within, lowest(within)) == within;
}

// An iterative search, so that a chain of 128 points costs no deep stack: a
// point's neighbours still to visit are a mask, taken lowest first.
template <class M>
cut_search<M> cut_points(const wide_graph<M>& g, M within) {
    constexpr auto cap = static_cast<std::size_t>(wide_graph<M>::capacity);
    // Only the entries of points in `within` are read, each written first
    // (order below, the others at the visit), so nothing else is cleared.
    std::array<int, cap> order;  // 0 while unvisited, else 1 + the visit number
    std::array<int, cap> low;
    std::array<int, cap> parent;
    std::array<M, cap> left;
    std::array<int, cap> stack;
    for (M w = within; w != 0; w &= w - 1)
        order[static_cast<std::size_t>(lowest(w))] = 0;
    cut_search<M> r;
    if (within == 0) return r;
    const int root = lowest(within);
    int visits = 0;
    int top = 0;
    int root_children = 0;
    const auto rr = static_cast<std::size_t>(root);
    stack[0] = root;
    order[rr] = low[rr] = ++visits;
    parent[rr] = -1;
    left[rr] = g.adj[rr] & within;
    r.reached = single<M>(root);
    while (top >= 0) {
        const auto v = static_cast<std::size_t>(stack[static_cast<std::size_t>(top)]);
        if (left[v] != 0) {
            const int u = lowest(left[v]);
            left[v] &= left[v] - 1;
            const auto uu = static_cast<std::size_t>(u);
            if (order[uu] == 0) {
                order[uu] = low[uu] = ++visits;
                parent[uu] = static_cast<int>(v);
                left[uu] = g.adj[uu] & within & ~single<M>(static_cast<int>(v));
                stack[static_cast<std::size_t>(++top)] = u;
                r.reached |= single<M>(u);
                if (static_cast<int>(v) == root) ++root_children;
            } else {
                low[v] = std::min(low[v], order[uu]);
            }
            continue;
        }
        --top;
        const int p = parent[v];
        if (p < 0) continue;
        const auto pp = static_cast<std::size_t>(p);
        low[pp] = std::min(low[pp], low[v]);
        // A child whose subtree reaches no point above its parent: the parent
        // cuts it off (the root is judged by its children alone).
        if (p != root && low[v] >= order[pp]) r.cut |= single<M>(p);
    }
    if (root_children > 1) r.cut |= single<M>(root);
    return r;
}

template <class M>
bool biconnected(const wide_graph<M>& g) {
    if (g.n == 1) return true;
    if (g.n == 2) return adjacent(g, 0, 1);
    for (int v = 0; v < g.n; ++v)
        if (at_most_one(g.adj[static_cast<std::size_t>(v)])) return false;  // degree below 2
    const M all = first_points<M>(g.n);
    const cut_search<M> r = cut_points(g, all);
    return r.reached == all && r.cut == 0;
}

namespace {

// Drops bit v of m and shifts the higher bits down.
template <class M>
M squeeze(M m, int v) {
    const M below = m & (single<M>(v) - 1);
    return below | ((m >> v >> 1) << v);  // two shifts: v + 1 may be the width
}

}  // namespace

template <class M>
wide_graph<M> without_vertex(const wide_graph<M>& g, int v) {
    wide_graph<M> h;
    h.n = g.n - 1;
    for (int a = 0, b = 0; a < g.n; ++a) {
        if (a == v) continue;
        h.adj[static_cast<std::size_t>(b++)] = squeeze(g.adj[static_cast<std::size_t>(a)], v);
    }
    return h;
}

template <class M>
wide_graph<M> induced(const wide_graph<M>& g, M keep) {
    std::array<int, static_cast<std::size_t>(wide_graph<M>::capacity)> to{};
    int k = 0;
    for (int v = 0; v < g.n; ++v)
        to[static_cast<std::size_t>(v)] = (keep & single<M>(v)) != 0 ? k++ : -1;
    wide_graph<M> h;
    h.n = k;
    for (int a = 0; a < g.n; ++a) {
        if ((keep & single<M>(a)) == 0) continue;
        for (M m = g.adj[static_cast<std::size_t>(a)] & keep; m != 0; m &= m - 1)
            h.adj[static_cast<std::size_t>(to[static_cast<std::size_t>(a)])] |=
                single<M>(to[static_cast<std::size_t>(lowest(m))]);
    }
    return h;
}

#define QUORBEL_WIDE_GRAPH(M)                                            \
    template wide_graph<M> widen<M>(const graph&);                       \
    template graph narrow<M>(const wide_graph<M>&);                      \
    template int edge_count<M>(const wide_graph<M>&);                    \
    template M reach<M>(const wide_graph<M>&, M, int);                   \
    template M spread<M>(const wide_graph<M>&, M, M);                    \
    template bool connected<M>(const wide_graph<M>&, M);                 \
    template cut_search<M> cut_points<M>(const wide_graph<M>&, M);       \
    template bool biconnected<M>(const wide_graph<M>&);                  \
    template wide_graph<M> without_vertex<M>(const wide_graph<M>&, int); \
    template wide_graph<M> induced<M>(const wide_graph<M>&, M);
QUORBEL_WIDE_GRAPH(set32)
QUORBEL_WIDE_GRAPH(set64)
QUORBEL_WIDE_GRAPH(set128)
#undef QUORBEL_WIDE_GRAPH

}  // namespace quorbel::mayer::graphs
