// Matrix-tree determinant and subset dynamic programs for paths and cycles.
#include "mayer/graph_counts.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace quorbel::mayer {

namespace {

__extension__ typedef __int128 wide;

}  // namespace

std::uint64_t spanning_trees(const graph& g) {
    const int m = g.n - 1;
    if (m <= 0) return 1;
    std::array<std::array<wide, max_order>, max_order> a{};
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            const auto ui = static_cast<std::size_t>(i);
            const auto uj = static_cast<std::size_t>(j);
            a[ui][uj] = i == j ? degree(g, i + 1) : (adjacent(g, i + 1, j + 1) ? -1 : 0);
        }
    }
    wide previous = 1;
    bool negate = false;
    for (int k = 0; k < m; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        if (a[uk][uk] == 0) {
            int p = k + 1;
            while (p < m && a[static_cast<std::size_t>(p)][uk] == 0)
                ++p;
            if (p == m) return 0;
            std::swap(a[uk], a[static_cast<std::size_t>(p)]);
            negate = !negate;
        }
        for (int i = k + 1; i < m; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            for (int j = k + 1; j < m; ++j) {
                const auto uj = static_cast<std::size_t>(j);
                a[ui][uj] = (a[ui][uj] * a[uk][uk] - a[ui][uk] * a[uk][uj]) / previous;
            }
        }
        previous = a[uk][uk];
    }
    const wide det = a[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(m - 1)];
    return static_cast<std::uint64_t>(negate ? -det : det);
}

namespace {

// ways[mask * n + v]: directed paths through exactly the vertices of mask,
// ending at v, starting at any vertex of `starts` (a path from a start in
// mask). Filled for every mask in increasing order.
void fill_paths(const graph& g, vmask starts, path_scratch& s) {
    const auto n = static_cast<std::size_t>(g.n);
    const std::size_t size = std::size_t{1} << g.n;
    s.ways.assign(size * n, 0);
    std::uint64_t* w = s.ways.data();
    for (vmask m = starts; m != 0; m &= m - 1) {
        const int v = lowest(m);
        w[bit(v) * n + static_cast<std::size_t>(v)] = 1;
    }
    for (vmask mask = 1; mask < size; ++mask) {
        for (vmask e = mask; e != 0; e &= e - 1) {
            const int v = lowest(e);
            const std::uint64_t here = w[mask * n + static_cast<std::size_t>(v)];
            if (here == 0) continue;
            for (vmask t = g.adj[static_cast<std::size_t>(v)] & ~mask; t != 0; t &= t - 1) {
                const int u = lowest(t);
                w[(mask | bit(u)) * n + static_cast<std::size_t>(u)] += here;
            }
        }
    }
}

}  // namespace

std::uint64_t hamiltonian_paths(const graph& g, path_scratch& s) {
    if (g.n < 2) return 0;
    const vmask full = all_vertices(g.n);
    fill_paths(g, full, s);
    std::uint64_t directed = 0;
    for (int v = 0; v < g.n; ++v)
        directed += s.ways[static_cast<std::size_t>(full) * static_cast<std::size_t>(g.n) +
                           static_cast<std::size_t>(v)];
    return directed / 2;
}

std::uint64_t hamiltonian_cycles(const graph& g, path_scratch& s) {
    if (g.n < 3) return 0;
    const vmask full = all_vertices(g.n);
    fill_paths(g, bit(0), s);
    std::uint64_t directed = 0;
    for (vmask t = g.adj[0]; t != 0; t &= t - 1)
        directed += s.ways[static_cast<std::size_t>(full) * static_cast<std::size_t>(g.n) +
                           static_cast<std::size_t>(lowest(t))];
    return directed / 2;
}

}  // namespace quorbel::mayer
