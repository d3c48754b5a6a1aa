// Named overlap graphs and brute-force counts that the fast code is checked
// against: every spanning subgraph enumerated, every permutation walked.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "mayer/overlap_graph.hpp"
#include "mayer/sample_stream.hpp"

namespace quorbel::mayer::testing {

struct named_graph {
    std::string name;
    graph g;
};

inline graph empty_graph(int n) {
    graph g;
    g.n = n;
    return g;
}
inline graph complete(int n) {
    graph g = empty_graph(n);
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            add_edge(g, a, b);
    return g;
}
inline graph path(int n) {
    graph g = empty_graph(n);
    for (int a = 0; a + 1 < n; ++a)
        add_edge(g, a, a + 1);
    return g;
}
inline graph cycle(int n) {
    graph g = path(n);
    if (n > 2) add_edge(g, n - 1, 0);
    return g;
}
inline graph star(int n) {
    graph g = empty_graph(n);
    for (int a = 1; a < n; ++a)
        add_edge(g, 0, a);
    return g;
}
inline graph wheel(int n) {  // hub 0, rim 1..n-1
    graph g = star(n);
    for (int a = 1; a + 1 < n; ++a)
        add_edge(g, a, a + 1);
    if (n > 3) add_edge(g, n - 1, 1);
    return g;
}
inline graph bipartite(int p, int q) {
    graph g = empty_graph(p + q);
    for (int a = 0; a < p; ++a)
        for (int b = p; b < p + q; ++b)
            add_edge(g, a, b);
    return g;
}
// Each bond present with probability numerator/16, from a fixed stream.
inline graph random_graph(int n, std::uint64_t index, unsigned numerator) {
    sample_stream r(12345u, index);
    graph g = empty_graph(n);
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (r.below(16) < numerator) add_edge(g, a, b);
    return g;
}

// The named kinds for n = 2..7 and random graphs of every density.
inline std::vector<named_graph> small_graphs() {
    std::vector<named_graph> out;
    for (int n = 2; n <= 7; ++n) {
        const std::string s = std::to_string(n);
        out.push_back({"K" + s, complete(n)});
        out.push_back({"empty" + s, empty_graph(n)});
        out.push_back({"path" + s, path(n)});
        out.push_back({"star" + s, star(n)});
        out.push_back({"cycle" + s, cycle(n)});
        if (n >= 4) out.push_back({"wheel" + s, wheel(n)});
    }
    out.push_back({"K2,4", bipartite(2, 4)});
    out.push_back({"K3,3", bipartite(3, 3)});
    out.push_back({"K3,4", bipartite(3, 4)});
    for (int n = 3; n <= 7; ++n)
        for (unsigned density = 6; density <= 14; density += 2)
            for (std::uint64_t k = 0; k < (n <= 6 ? 12u : 2u); ++k)
                out.push_back(
                    {"random" + std::to_string(n) + "/" + std::to_string(density) + "#" +
                         std::to_string(k),
                     random_graph(n, 1000u * static_cast<unsigned>(n) + 100u * density + k,
                                  density)});
    return out;
}

inline std::vector<std::array<int, 2>> edge_list(const graph& g) {
    std::vector<std::array<int, 2>> e;
    for (int a = 0; a < g.n; ++a)
        for (int b = a + 1; b < g.n; ++b)
            if (adjacent(g, a, b)) e.push_back({a, b});
    return e;
}

inline graph subgraph(const graph& g, const std::vector<std::array<int, 2>>& e,
                      std::uint64_t chosen) {
    graph h = empty_graph(g.n);
    for (std::size_t i = 0; i < e.size(); ++i)
        if (((chosen >> i) & 1u) != 0) add_edge(h, e[i][0], e[i][1]);
    return h;
}

// Whether the points of `keep` (not empty) are connected through each
// other, by a flood fill of its own (not the library's) over bit masks.
inline bool brute_connected(const graph& h, std::uint32_t keep) {
    std::uint32_t seen = keep & (~keep + 1);
    for (;;) {
        std::uint32_t grown = seen;
        for (int v = 0; v < h.n; ++v)
            if ((seen >> v) & 1u) grown |= h.adj[static_cast<std::size_t>(v)] & keep;
        if (grown == seen) return seen == keep;
        seen = grown;
    }
}

// Connected and no vertex whose removal disconnects, by that flood fill.
inline bool brute_biconnected(const graph& h) {
    if (h.n == 1) return true;
    if (h.n == 2) return adjacent(h, 0, 1);
    const std::uint32_t all = (std::uint32_t{1} << h.n) - 1;
    if (!brute_connected(h, all)) return false;
    for (int v = 0; v < h.n; ++v)
        if (!brute_connected(h, all & ~(std::uint32_t{1} << v))) return false;
    return true;
}

// Σ over 2-connected spanning subgraphs of (-1)^edges.
inline std::int64_t brute_sum(const graph& g) {
    const auto e = edge_list(g);
    std::int64_t s = 0;
    for (std::uint64_t c = 0; c < (std::uint64_t{1} << e.size()); ++c) {
        const graph h = subgraph(g, e, c);
        if (brute_biconnected(h)) s += (std::popcount(c) % 2 == 0) ? 1 : -1;
    }
    return s;
}

inline std::uint64_t brute_spanning_trees(const graph& g) {
    const auto e = edge_list(g);
    std::uint64_t count = 0;
    for (std::uint64_t c = 0; c < (std::uint64_t{1} << e.size()); ++c) {
        if (std::popcount(c) != g.n - 1) continue;
        const graph h = subgraph(g, e, c);
        if (g.n == 1 || connected(h, all_vertices(g.n))) ++count;
    }
    return count;
}

// Permutations whose consecutive points are adjacent; paths counted once a
// direction pair, cycles once a rotation and direction class.
inline std::uint64_t brute_paths(const graph& g, bool closed) {
    std::vector<int> p(static_cast<std::size_t>(g.n));
    std::iota(p.begin(), p.end(), 0);
    std::uint64_t count = 0;
    do {
        bool ok = true;
        for (std::size_t i = 0; i + 1 < p.size() && ok; ++i)
            ok = adjacent(g, p[i], p[i + 1]);
        if (ok && closed) ok = adjacent(g, p.back(), p.front());
        if (ok) ++count;
    } while (std::next_permutation(p.begin(), p.end()));
    if (closed) return g.n < 3 ? 0 : count / (2u * static_cast<unsigned>(g.n));
    return g.n < 2 ? 0 : count / 2;
}

}  // namespace quorbel::mayer::testing
