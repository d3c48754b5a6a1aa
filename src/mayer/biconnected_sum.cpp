// Wheatley's recursion for the biconnected sum (R. J. Wheatley, Phys. Rev.
// Lett. 110, 200601 (2013)), with the reductions at separating pairs and
// cliques in front of it. Its cost is n 3^(n-1) products of table entries:
// tables that fit the first-level cache, inner loops with independent
// lanes, and table-driven connectivity of subsets keep each product cheap.
#include "mayer/biconnected_sum.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORBEL_WIDE_LANES 1
#endif

namespace quorbel::mayer {

namespace {

// The points next to any point of a set, four points at a time: the union
// of the neighbourhoods of every subset of each group of four, so that a
// set's neighbourhood is four look-ups instead of a loop over its points.
struct neighbourhoods {
    std::array<std::array<vmask, 16>, max_order / 4> of{};

    explicit neighbourhoods(const graph& g) {
        for (std::size_t q = 0; q < of.size(); ++q)
            for (vmask j = 1; j < 16; ++j) {
                const int v = static_cast<int>(4 * q) + lowest(j);
                const vmask one = v < g.n ? g.adj[static_cast<std::size_t>(v)] : 0;
                of[q][j] = of[q][j & (j - 1)] | one;
            }
    }
    vmask operator()(vmask x) const {
        vmask n = 0;
        for (std::size_t q = 0; q < of.size(); ++q)
            n |= of[q][(x >> (4 * q)) & 15];
        return n;
    }
};

void prepare(const graph& g, sum_scratch& s) {
    const std::size_t size = std::size_t{1} << g.n;
    // Only the table of sums starts from zeros (sets left unconnected keep
    // them); every other entry is written before it is read.
    s.now.assign(size, 0);
    s.next.resize(size);
    s.linked.resize(size);
    s.independent.resize(size);
    s.linked[0] = 0;
    s.independent[0] = 1;
    const neighbourhoods around(g);
    for (vmask a = 1; a < size; ++a) {
        const int top = 31 - std::countl_zero(a);
        const vmask rest = a & ~bit(top);
        s.independent[a] = static_cast<std::uint8_t>(
            s.independent[rest] != 0 && (g.adj[static_cast<std::size_t>(top)] & rest) == 0);
        // Grow the part of a reached from its lowest point until it stops.
        vmask seen = a & (~a + 1);
        for (;;) {
            const vmask more = (seen | around(seen)) & a;
            if (more == seen) break;
            seen = more;
        }
        s.linked[a] = static_cast<std::uint8_t>(seen == a);
    }
}

// The sum of c[a ^ J] over the nonempty sets J of mutually non-overlapping
// points that are built from `j` by adding points of `open` (each above the
// points of j and overlapping none of them): the sets of the connected-sum
// step whose factor F(J) is 1, so that the others, most of them, are never
// visited.
std::uint64_t over_independent(const graph& g, const std::uint64_t* c, vmask a, vmask j,
                               vmask open) {
    std::uint64_t sum = 0;
    for (; open != 0; open &= open - 1) {
        const int v = lowest(open);
        const vmask with = j | bit(v);
        sum += c[a ^ with];
        const vmask next = open & (open - 1) & ~g.adj[static_cast<std::size_t>(v)];
        if (next != 0) sum += over_independent(g, c, a, with, next);
    }
    return sum;
}

#ifdef QUORBEL_WIDE_LANES
// The eight adjacent products of a step as one vector of eight 64-bit lanes
// (the second side read backwards), where the processor has them: the same
// products modulo 2^64, so the same sum, in a quarter of the loads.
__attribute__((target("avx512f,avx512dq"))) std::uint64_t adjacent_sum_wide(const std::uint64_t* c,
                                                                            const std::uint64_t* p,
                                                                            vmask m, vmask h) {
    const __m512i backwards = _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    __m512i sum = _mm512_setzero_si512();
    for (vmask t = h;; t = (t - 1) & h) {
        const __m512i x = _mm512_loadu_si512(c + (m | t));
        const __m512i y =
            _mm512_maskz_permutexvar_epi64(0xFF, backwards, _mm512_loadu_si512(p + (h ^ t)));
        sum = _mm512_add_epi64(sum, _mm512_mullo_epi64(x, y));
        if (t == 0) break;
    }
    std::uint64_t lane[8];
    _mm512_storeu_si512(lane, sum);
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) +
           ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

bool has_wide_lanes() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return has;
}
#endif

// The sum over all subsets t of r of c[m | t] p[r ^ t], its terms in
// independent groups of eight: the three lowest points of r are taken in
// every way at once (their offsets o), so that the chain t -> (t - 1) & r
// that orders the subsets steps once for eight products, and the products
// are summed in separate lanes. When those points are the set's three lowest
// (which the passes favour by anchoring B at X's highest point), the eight
// entries of each side are adjacent in memory. Integer sums in any order are
// the same sum.
std::uint64_t pair_sum(const std::uint64_t* c, const std::uint64_t* p, vmask m, vmask r,
                       bool wide) {
    const vmask r2 = r & (r - 1);
    if ((r2 & (r2 - 1)) == 0) {  // fewer than three points
        std::uint64_t v = 0;
        for (vmask t = r;; t = (t - 1) & r) {
            v += c[m | t] * p[r ^ t];
            if (t == 0) break;
        }
        return v;
    }
    if ((r & 7) == 7) {  // the three lowest points: the eight offsets are 0 .. 7
        const vmask h = r ^ 7;
#ifdef QUORBEL_WIDE_LANES
        if (wide) return adjacent_sum_wide(c, p, m, h);
#endif
        std::uint64_t lane[8] = {};
        for (vmask t = h;; t = (t - 1) & h) {
            const std::uint64_t* cb = c + (m | t);
            const std::uint64_t* pb = p + (h ^ t);
            for (int j = 0; j < 8; ++j)
                lane[j] += cb[j] * pb[7 - j];
            if (t == 0) break;
        }
        return ((lane[0] + lane[1]) + (lane[2] + lane[3])) +
               ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    }
    const vmask l1 = r & ~r2;
    const vmask l2 = r2 & (~r2 + 1);
    const vmask l3 = (r2 ^ l2) & (~(r2 ^ l2) + 1);
    const vmask q = l1 | l2 | l3;
    const vmask h = r ^ q;
    const vmask o[8] = {0, l1, l2, l1 | l2, l3, l1 | l3, l2 | l3, q};
    std::uint64_t v0 = 0;
    std::uint64_t v1 = 0;
    std::uint64_t v2 = 0;
    std::uint64_t v3 = 0;
    for (vmask t = h;; t = (t - 1) & h) {
        const std::uint64_t* cb = c + (m | t);
        const std::uint64_t* pb = p + (h ^ t);
        v0 += cb[o[0]] * pb[o[7]] + cb[o[4]] * pb[o[3]];
        v1 += cb[o[1]] * pb[o[6]] + cb[o[5]] * pb[o[2]];
        v2 += cb[o[2]] * pb[o[5]] + cb[o[6]] * pb[o[1]];
        v3 += cb[o[3]] * pb[o[4]] + cb[o[7]] * pb[o[0]];
        if (t == 0) break;
    }
    return (v0 + v1) + (v2 + v3);
}

// Vertex k's pass in compact form. The sets the pass reads and writes all
// hold k, so they are numbered by their other points with k's bit squeezed
// out: p holds N_{k-1} of those sets, c receives N_k, and the two tables
// take half the room of full ones (at twelve points both fit the first-level
// cache together). A set in which k has fewer than two neighbours keeps its
// value: k cannot be an articulation point of any of its subgraphs, and
// every term of the sum has a factor of a disconnected set, 0.
void articulation_pass(const graph& g, int k, vmask first, const std::uint8_t* linked,
                       const std::uint64_t* p, std::uint64_t* c, bool wide) {
    const vmask kb = bit(k);
    const vmask low = kb - 1;
    const std::size_t half = std::size_t{1} << (g.n - 1);
    const vmask around = g.adj[static_cast<std::size_t>(k)];
    c[0] = p[0];
    for (vmask e = first; e < half; ++e) {
        const vmask a = (e & low) | ((e & ~low) << 1) | kb;
        const vmask near = around & a;
        if (linked[a] == 0 || (near & (near - 1)) == 0) {
            c[e] = p[e];
            continue;
        }
        const vmask m = bit(31 - std::countl_zero(e));  // the anchor: any point of X will do
        const vmask r = e ^ m;
        c[e] = 0;  // so that the term of B = X, which the sum leaves out, adds 0
        c[e] = p[e] - pair_sum(c, p, m, r, wide);
    }
}
}  // namespace

// Every table entry of a set that does not induce a connected graph stays 0
// (the connected sums skip such sets, and the passes copy them), so the inner
// loops multiply through such entries instead of testing for them: branch-free
// loops over the subsets of a set. The plain form of the recursion, which
// this must equal, is in the tests (plain_wheatley_sum).
std::int64_t wheatley_sum(const graph& g, sum_scratch& s) {
    if (g.n == 1) return 1;
    prepare(g, s);
    const vmask full = all_vertices(g.n);
    const std::size_t half = std::size_t{1} << (g.n - 1);
    std::uint64_t* table = s.now.data();
    const std::uint8_t* linked = s.linked.data();
    const std::uint8_t* indep = s.independent.data();
#ifdef QUORBEL_WIDE_LANES
    const bool wide = s.wide_lanes && has_wide_lanes();
#else
    const bool wide = false;
#endif

    // Connected sums: C(A) = F(A) - sum over B with min A in B, B != A, of
    // C(B) F(A \ B); F is 1 for a set of mutually non-overlapping points and
    // 0 otherwise, so only those sets A \ B are visited.
    for (vmask a = 1; a <= full; ++a) {
        if (linked[a] == 0) continue;
        const vmask m = a & (~a + 1);
        table[a] = indep[a] - over_independent(g, table, a, 0, a ^ m);
    }

    // Articulation points, vertex k at a time: with X = A \ {k} and m = min X,
    // N_k(A) = N_{k-1}(A) - sum over B with m in B, B != X, of
    // N_k(B + k) N_{k-1}(X \ B + k). Sets without k keep their values; those
    // with k are gathered into a compact table, passed, and put back.
    std::uint64_t* p = s.next.data();
    std::uint64_t* c = p + half;
    for (int k = 0; k < g.n; ++k) {
        const vmask kb = bit(k);
        const vmask low = kb - 1;
        for (vmask e = 0; e < half; ++e)
            p[e] = table[(e & low) | ((e & ~low) << 1) | kb];
        // The last pass is read only at the full set, whose sum takes only
        // sets anchored at the same highest point: the upper half.
        const vmask first = k == g.n - 1 ? std::max<vmask>(1, static_cast<vmask>(half >> 1)) : 1;
        articulation_pass(g, k, first, linked, p, c, wide);
        if (k == g.n - 1) return static_cast<std::int64_t>(c[half - 1]);
        for (vmask e = 0; e < half; ++e)
            table[(e & low) | ((e & ~low) << 1) | kb] = c[e];
    }
    return static_cast<std::int64_t>(table[full]);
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

// A vertex whose two or more neighbours are all bonded to each other, with
// points beyond them: its neighbourhood is a clique that cuts it off. In the
// dense overlap graphs of compact configurations nearly every separating
// clique met is of this kind, and finding one costs one pass over the
// bonds. (No neighbour or one is no clique of two or more, one being a cut
// point; with no point beyond, nothing is cut off.)
bool has_simplicial_cut(const graph& g) {
    const vmask all = all_vertices(g.n);
    for (int v = 0; v < g.n; ++v) {
        const vmask around = g.adj[static_cast<std::size_t>(v)];
        if ((around & (around - 1)) == 0 || (around | bit(v)) == all) continue;
        vmask m = around;  // left at the first neighbour not bonded to all the others
        for (; m != 0; m &= m - 1) {
            const int u = lowest(m);
            if ((around & ~(g.adj[static_cast<std::size_t>(u)] | bit(u))) != 0) break;
        }
        if (m == 0) return true;
    }
    return false;
}

}  // namespace

bool has_clique_separator(const graph& g) {
    if (g.n < 4) return false;
    return has_simplicial_cut(g) || clique_separates(g, 0, all_vertices(g.n), 0);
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
