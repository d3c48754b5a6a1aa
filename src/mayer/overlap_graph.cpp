// Connectivity of overlap graphs by bit-parallel breadth-first search.
#include "mayer/overlap_graph.hpp"

namespace quorbel::mayer {

int edge_count(const graph& g) {
    int twice = 0;
    for (int v = 0; v < g.n; ++v)
        twice += degree(g, v);
    return twice / 2;
}

vmask reach(const graph& g, vmask within, int start) {
    vmask seen = bit(start);
    vmask frontier = seen;
    while (frontier != 0) {
        vmask next = 0;
        for (vmask f = frontier; f != 0; f &= f - 1)
            next |= g.adj[static_cast<std::size_t>(lowest(f))];
        next &= within & ~seen;
        seen |= next;
        frontier = next;
    }
    return seen;
}

bool connected(const graph& g, vmask within) {
    if (within == 0) return false;
    return reach(g, within, lowest(within)) == within;
}

bool biconnected(const graph& g) {
    if (g.n == 1) return true;
    if (g.n == 2) return adjacent(g, 0, 1);
    const vmask all = all_vertices(g.n);
    if (!connected(g, all)) return false;
    for (int v = 0; v < g.n; ++v) {
        if (degree(g, v) < 2) return false;
        if (!connected(g, all & ~bit(v))) return false;
    }
    return true;
}

namespace {

// Drops bit v of m and shifts the higher bits down.
vmask squeeze(vmask m, int v) {
    const vmask below = m & (bit(v) - 1);
    return below | ((m >> (v + 1)) << v);
}

}  // namespace

graph without_vertex(const graph& g, int v) {
    graph h;
    h.n = g.n - 1;
    for (int a = 0, b = 0; a < g.n; ++a) {
        if (a == v) continue;
        h.adj[static_cast<std::size_t>(b++)] = squeeze(g.adj[static_cast<std::size_t>(a)], v);
    }
    return h;
}

graph induced(const graph& g, vmask keep) {
    std::array<int, max_order> to{};
    int k = 0;
    for (int v = 0; v < g.n; ++v)
        to[static_cast<std::size_t>(v)] = (keep & bit(v)) != 0 ? k++ : -1;
    graph h;
    h.n = k;
    for (int a = 0; a < g.n; ++a) {
        if ((keep & bit(a)) == 0) continue;
        for (vmask m = g.adj[static_cast<std::size_t>(a)] & keep; m != 0; m &= m - 1) {
            const int b = lowest(m);
            h.adj[static_cast<std::size_t>(to[static_cast<std::size_t>(a)])] |=
                bit(to[static_cast<std::size_t>(b)]);
        }
    }
    return h;
}

}  // namespace quorbel::mayer
