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

// Only a vertex with children in a spanning tree can be an articulation
// point (the tree less a leaf still spans the rest), so the search that
// proves g connected also names the few vertices that need a test: in the
// dense overlap graphs met most, a breadth-first tree has few inner vertices.
bool biconnected(const graph& g) {
    if (g.n == 1) return true;
    if (g.n == 2) return adjacent(g, 0, 1);
    const vmask all = all_vertices(g.n);
    for (int v = 0; v < g.n; ++v) {
        const vmask a = g.adj[static_cast<std::size_t>(v)];
        if ((a & (a - 1)) == 0) return false;  // degree below 2
    }
    vmask seen = 1;
    vmask frontier = 1;
    vmask inner = 0;  // vertices with children in the breadth-first tree
    while (frontier != 0) {
        vmask next = 0;
        for (vmask f = frontier; f != 0; f &= f - 1) {
            const int v = lowest(f);
            const vmask fresh = g.adj[static_cast<std::size_t>(v)] & ~seen & ~next;
            if (fresh != 0) inner |= bit(v);
            next |= fresh;
        }
        seen |= next;
        frontier = next;
    }
    if (seen != all) return false;
    for (vmask m = inner; m != 0; m &= m - 1)
        if (!connected(g, all & ~bit(lowest(m)))) return false;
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
