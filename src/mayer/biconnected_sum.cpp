// Wheatley's recursion for the biconnected sum, with the series reduction at
// degree-2 vertices in front of it.
#include "mayer/biconnected_sum.hpp"

#include <algorithm>
#include <cstddef>

namespace quorbel::mayer {

namespace {

void prepare(const graph& g, sum_scratch& s) {
    const std::size_t size = std::size_t{1} << g.n;
    s.now.assign(size, 0);
    s.next.assign(size, 0);
    s.linked.assign(size, 0);
    s.independent.assign(size, 0);
    s.independent[0] = 1;
    for (vmask a = 1; a < size; ++a) {
        const int top = 31 - std::countl_zero(a);
        const vmask rest = a & ~bit(top);
        s.independent[a] = static_cast<std::uint8_t>(
            s.independent[rest] != 0 && (g.adj[static_cast<std::size_t>(top)] & rest) == 0);
        s.linked[a] = static_cast<std::uint8_t>(connected(g, a));
    }
}

}  // namespace

// Every table entry of a set that does not induce a connected graph stays 0
// (the connected sums skip such sets, and the passes copy them), so the inner
// loops multiply through such entries instead of testing for them: branch-free
// loops over the subsets of a set.
std::int64_t wheatley_sum(const graph& g, sum_scratch& s) {
    if (g.n == 1) return 1;
    prepare(g, s);
    const vmask full = all_vertices(g.n);
    const std::size_t size = std::size_t{1} << g.n;
    std::int64_t* c = s.now.data();
    const std::uint8_t* linked = s.linked.data();
    const std::uint8_t* indep = s.independent.data();

    // Connected sums: C(A) = F(A) - sum over B with min A in B, B != A, of
    // C(B) F(A \ B); F is 1 for a set of mutually non-overlapping points.
    for (vmask a = 1; a <= full; ++a) {
        if (linked[a] == 0) continue;
        const vmask m = a & (~a + 1);
        const vmask r = a ^ m;
        std::int64_t v = indep[a];
        if (r != 0) {
            for (vmask t = (r - 1) & r;; t = (t - 1) & r) {
                v -= c[m | t] * indep[r ^ t];
                if (t == 0) break;
            }
        }
        c[a] = v;
    }

    // Articulation points, vertex k at a time: with X = A \ {k} and m = min X,
    // N_k(A) = N_{k-1}(A) - sum over B with m in B, B != X, of
    // N_k(B + k) N_{k-1}(X \ B + k). Sets without k keep their values, so
    // the pass copies the table and visits only the sets with k.
    std::int64_t* prev = s.now.data();
    std::int64_t* cur = s.next.data();
    for (int k = 0; k < g.n; ++k) {
        const vmask kb = bit(k);
        std::copy(prev, prev + size, cur);
        const vmask low = kb - 1;
        for (vmask e = 1; e < (full >> 1) + 1; ++e) {
            // e runs over the nonempty sets of the other n - 1 points; a = e + k.
            const vmask x = (e & low) | ((e & ~low) << 1);
            const vmask a = x | kb;
            if (linked[a] == 0) continue;
            const vmask m = x & (~x + 1);
            const vmask r = x ^ m;
            std::int64_t v = prev[a];
            if (r != 0) {
                for (vmask t = (r - 1) & r;; t = (t - 1) & r) {
                    v -= cur[m | t | kb] * prev[(r ^ t) | kb];
                    if (t == 0) break;
                }
            }
            cur[a] = v;
        }
        std::int64_t* swap = prev;
        prev = cur;
        cur = swap;
    }
    return prev[full];
}

namespace {

// The position of vertex v among the vertices of `keep`.
int rank_in(vmask keep, int v) {
    return std::popcount(keep & (bit(v) - 1));
}

}  // namespace

namespace {

struct separation {
    enum { none, bond, pair } kind = none;
    int a = 0;
    int b = 0;
};

// The first pair {a, b} (in increasing order) whose removal disconnects g.
separation separation_pair(const graph& g) {
    const vmask all = all_vertices(g.n);
    for (int a = 0; a < g.n; ++a) {
        for (int b = a + 1; b < g.n; ++b) {
            if (connected(g, all & ~bit(a) & ~bit(b))) continue;
            return {adjacent(g, a, b) ? separation::bond : separation::pair, a, b};
        }
    }
    return {};
}

}  // namespace

namespace {

// Extends the clique `c` by the vertices of `more` (each adjacent to all of
// c and above its members) and tests each larger clique as a separator.
bool clique_separates(const graph& g, vmask c, vmask more, int size) {
    const vmask all = all_vertices(g.n);
    for (; more != 0; more &= more - 1) {
        const int v = lowest(more);
        const vmask k = c | bit(v);
        if (size + 1 > g.n - 2) return false;
        if (size + 1 >= 2 && !connected(g, all & ~k)) return true;
        const vmask next = more & g.adj[static_cast<std::size_t>(v)] & ~(bit(v + 1) - 1);
        if (next != 0 && clique_separates(g, k, next, size + 1)) return true;
    }
    return false;
}

}  // namespace

bool has_clique_separator(const graph& g) {
    if (g.n < 4) return false;
    return clique_separates(g, 0, all_vertices(g.n), 0);
}

bool zero_by_separator(const graph& g) {
    return has_clique_separator(g);
}

std::int64_t biconnected_sum(const graph& g, sum_scratch& s) {
    if (g.n == 1) return 1;
    if (g.n == 2) return adjacent(g, 0, 1) ? -1 : 0;
    if (!biconnected(g)) return 0;
    if (g.n == 3) return -1;  // the triangle is the only 2-connected graph on three points
    const separation sp = separation_pair(g);
    // A separating bond: adding or removing ab pairs the subgraphs with
    // opposite signs, each side keeping an a-b path.
    if (sp.kind == separation::bond) return 0;
    if (sp.kind == separation::pair) {
        // A separation pair {a, b}: a subgraph is 2-connected exactly when
        // each side with a virtual bond ab is, so S is the product over the
        // sides H_i of S(H_i) - S(H_i + ab). A side of one point (a degree-2
        // vertex) gives 0 - (-1) = 1.
        const int a = sp.a;
        const int b = sp.b;
        const vmask rest = all_vertices(g.n) & ~bit(a) & ~bit(b);
        std::int64_t product = 1;
        for (vmask left = rest; left != 0 && product != 0;) {
            const vmask side = reach(g, left, lowest(left));
            left &= ~side;
            const vmask keep = side | bit(a) | bit(b);
            graph h = induced(g, keep);
            const std::int64_t open = biconnected_sum(h, s);
            add_edge(h, rank_in(keep, a), rank_in(keep, b));
            product *= open - biconnected_sum(h, s);
        }
        return product;
    }
    // A separating clique of any size makes S vanish as a separating bond
    // does (a separating pair was handled above).
    if (has_clique_separator(g)) return 0;
    return wheatley_sum(g, s);
}

}  // namespace quorbel::mayer
