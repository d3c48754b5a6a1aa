// Matrix-tree determinant and subset dynamic programs for paths and cycles.
#include "mayer/graph_counts.hpp"

#include <array>
#include <bit>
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

// The next larger mask with as many points (Gosper's hack, HAKMEM item 175).
vmask next_of_size(vmask x) {
    const vmask low = x & (~x + 1);
    const vmask up = x + low;
    return up | (((up ^ x) >> 2) >> std::countr_zero(low));
}

// ways[mask * n + v]: directed paths through exactly the points of mask,
// ending at v (a point of mask), that start at a point of `starts`, for the
// masks of at most `most` points that hold all of `starts` or, when starts
// has several points, any mask. Pulled from the masks one point smaller, in
// order of size; only entries with v in mask are written or read, so the
// table needs no clearing; ends[mask] marks the points where some path
// through mask ends, so that extensions skip the rest.
void fill_paths(const graph& g, vmask starts, int most, path_scratch& s) {
    const auto n = static_cast<std::size_t>(g.n);
    s.ways.resize((std::size_t{1} << g.n) * n);
    s.ends.resize(std::size_t{1} << g.n);
    std::uint64_t* w = s.ways.data();
    vmask* ends = s.ends.data();
    const bool one_start = (starts & (starts - 1)) == 0;
    const vmask full = all_vertices(g.n);
    for (vmask m = full; m != 0; m &= m - 1) {
        const int v = lowest(m);
        const bool start = (starts & bit(v)) != 0;
        w[bit(v) * n + static_cast<std::size_t>(v)] = start ? 1 : 0;
        ends[bit(v)] = start ? bit(v) : 0;
    }
    for (int size = 2; size <= most; ++size) {
        for (vmask mask = all_vertices(size); mask <= full; mask = next_of_size(mask)) {
            if (one_start && (mask & starts) == 0) continue;
            std::uint64_t* row = w + mask * n;
            vmask reached = 0;
            for (vmask e = mask; e != 0; e &= e - 1) {
                const int v = lowest(e);
                const vmask before = mask & ~bit(v);
                const std::uint64_t* from = w + before * n;
                std::uint64_t total = 0;
                // Only the points where a path through `before` ends.
                if (!one_start || (before & starts) != 0)
                    for (vmask t = g.adj[static_cast<std::size_t>(v)] & ends[before]; t != 0;
                         t &= t - 1)
                        total += from[lowest(t)];
                row[v] = total;
                reached |= total != 0 ? bit(v) : 0;
            }
            ends[mask] = reached;
            if (size == g.n) break;  // the full set is its size's only mask
        }
    }
}

}  // namespace

// Split at the middle: the first ceil(n/2) points of a directed path end at
// some v and cover M, the rest start at a neighbour u of v and cover the
// complement, which read backwards is a path ending at u. So the table is
// needed up to half the points only, where most of its masks are.
std::uint64_t hamiltonian_paths(const graph& g, path_scratch& s) {
    if (g.n < 2) return 0;
    const vmask full = all_vertices(g.n);
    const int h = (g.n + 1) / 2;
    fill_paths(g, full, h, s);
    const auto n = static_cast<std::size_t>(g.n);
    const std::uint64_t* w = s.ways.data();
    std::uint64_t directed = 0;
    for (vmask mask = all_vertices(h); mask <= full; mask = next_of_size(mask)) {
        const vmask rest = full & ~mask;
        for (vmask e = mask; e != 0; e &= e - 1) {
            const int v = lowest(e);
            const std::uint64_t ending = w[mask * n + static_cast<std::size_t>(v)];
            if (ending == 0) continue;
            std::uint64_t onward = 0;
            for (vmask t = g.adj[static_cast<std::size_t>(v)] & rest; t != 0; t &= t - 1)
                onward += w[rest * n + static_cast<std::size_t>(lowest(t))];
            directed += ending * onward;
        }
        if (h == g.n) break;
    }
    return directed / 2;
}

// Split the same way: a directed cycle from point 0 whose first h points
// cover M and end at v is the path 0 .. v through M, and the path from 0
// backwards to v through the other points, 0 and v. With h = ceil(n/2) + 1
// neither path has more than h points.
std::uint64_t hamiltonian_cycles(const graph& g, path_scratch& s) {
    if (g.n < 3) return 0;
    const vmask full = all_vertices(g.n);
    const int h = (g.n + 3) / 2;
    fill_paths(g, bit(0), h, s);
    const auto n = static_cast<std::size_t>(g.n);
    const std::uint64_t* w = s.ways.data();
    std::uint64_t directed = 0;
    for (vmask mask = all_vertices(h); mask <= full; mask = next_of_size(mask)) {
        if ((mask & 1) == 0) continue;
        const vmask rest = full & ~mask;
        for (vmask e = mask & ~vmask{1}; e != 0; e &= e - 1) {
            const int v = lowest(e);
            const vmask back = rest | 1 | bit(v);
            directed += w[mask * n + static_cast<std::size_t>(v)] *
                        w[back * n + static_cast<std::size_t>(v)];
        }
        if (h == g.n) break;
    }
    return directed / 2;
}

}  // namespace quorbel::mayer
