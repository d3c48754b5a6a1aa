// Separating cliques: first a point whose neighbours are all bonded, then
// every clique grown point by point in increasing order.
#include "mayer/graphs/clique_screen.hpp"

namespace quorbel::mayer::graphs {

namespace {

// Extends the clique `c` by the points of `more` (each bonded to all of c
// and above its members) and tests each larger clique as a separator.
template <class M>
bool clique_separates(const wide_graph<M>& g, M c, M more, int size, long& budget) {
    const M all = first_points<M>(g.n);
    for (; more != 0; more &= more - 1) {
        const int v = lowest(more);
        const M k = c | single<M>(v);
        if (size + 1 > g.n - 2 || --budget < 0) return false;
        if (size + 1 >= 2 && !connected(g, all & ~k)) return true;
        const M next =
            more & g.adj[static_cast<std::size_t>(v)] & ~(single<M>(v) | (single<M>(v) - 1));
        if (next != 0 && clique_separates(g, k, next, size + 1, budget)) return true;
    }
    return false;
}

// A point whose two or more neighbours are all bonded to each other, with
// points beyond them: its neighbourhood is a clique that cuts it off.
template <class M>
bool has_simplicial_cut(const wide_graph<M>& g) {
    const M all = first_points<M>(g.n);
    for (int v = 0; v < g.n; ++v) {
        const M around = g.adj[static_cast<std::size_t>(v)];
        if (at_most_one(around) || (around | single<M>(v)) == all) continue;
        M m = around;  // left at the first neighbour not bonded to all the others
        for (; m != 0; m &= m - 1) {
            const int u = lowest(m);
            if ((around & ~(g.adj[static_cast<std::size_t>(u)] | single<M>(u))) != 0) break;
        }
        if (m == 0) return true;
    }
    return false;
}

}  // namespace

template <class M>
bool has_clique_separator(const wide_graph<M>& g, long budget) {
    if (g.n < 4) return false;
    return has_simplicial_cut(g) || clique_separates(g, M{0}, first_points<M>(g.n), 0, budget);
}

template bool has_clique_separator<set64>(const wide_graph<set64>&, long);
template bool has_clique_separator<set128>(const wide_graph<set128>&, long);

}  // namespace quorbel::mayer::graphs
