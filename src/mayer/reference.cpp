// Pruefer decoding, shuffles, and unit-ball steps along the drawn shape.
#include "mayer/reference.hpp"

#include <cmath>

#include "mayer/ball_point.hpp"
#include "mayer/ring_points.hpp"

namespace quorbel::mayer {

namespace {

using std::size_t;

size_t at(int i) {
    return static_cast<size_t>(i);
}

// x[to] = x[from] + a uniform step of the unit ball.
void step(sample_stream& r, int d, double* x, int from, int to) {
    double u[max_dimension];
    ball_point(r, d, u);
    for (int c = 0; c < d; ++c)
        x[at(to * d + c)] = x[at(from * d + c)] + u[c];
}

void origin(int d, double* x, int v) {
    for (int c = 0; c < d; ++c)
        x[at(v * d + c)] = 0.0;
}

}  // namespace

rooted_tree random_tree(sample_stream& r, int n) {
    graph t;
    t.n = n;
    if (n == 2) add_edge(t, 0, 1);
    if (n > 2) {
        // Pruefer decoding: each code entry joins the smallest remaining leaf.
        std::array<int, max_order> code{};
        std::array<int, max_order> left{};  // code entries still to come, by vertex
        for (int i = 0; i < n - 2; ++i) {
            code[at(i)] = static_cast<int>(r.below(static_cast<std::uint32_t>(n)));
            ++left[at(code[at(i)])];
        }
        vmask used = 0;
        for (int i = 0; i < n - 2; ++i) {
            int leaf = 0;
            while ((used & bit(leaf)) != 0 || left[at(leaf)] != 0)
                ++leaf;
            add_edge(t, leaf, code[at(i)]);
            used |= bit(leaf);
            --left[at(code[at(i)])];
        }
        const vmask rest = all_vertices(n) & ~used;
        add_edge(t, lowest(rest), lowest(rest & (rest - 1)));
    }
    rooted_tree out;
    out.parent[0] = -1;
    out.order[0] = 0;
    vmask seen = 1;
    for (int head = 0, tail = 1; head < tail; ++head) {
        const int v = out.order[at(head)];
        for (vmask c = t.adj[at(v)] & ~seen; c != 0; c &= c - 1) {
            const int u = lowest(c);
            out.parent[at(u)] = v;
            out.order[at(tail++)] = u;
            seen |= bit(u);
        }
    }
    return out;
}

std::array<int, max_order> random_order(sample_stream& r, int n, bool fix_first) {
    std::array<int, max_order> p{};
    for (int i = 0; i < n; ++i)
        p[at(i)] = i;
    const int lo = fix_first ? 1 : 0;
    for (int i = n - 1; i > lo; --i) {
        const int j = lo + static_cast<int>(r.below(static_cast<std::uint32_t>(i - lo + 1)));
        const int keep = p[at(i)];
        p[at(i)] = p[at(j)];
        p[at(j)] = keep;
    }
    return p;
}

shape_links place(shape s, sample_stream& r, int n, int d, double* x, const walk_densities* walks) {
    origin(d, x, 0);
    if (s == shape::tree) {
        const rooted_tree t = random_tree(r, n);
        for (int i = 1; i < n; ++i) {
            const int v = t.order[at(i)];
            step(r, d, x, t.parent[at(v)], v);
        }
        return t.parent;
    }
    if (s == shape::chain) {
        const std::array<int, max_order> p = random_order(r, n, false);
        int home = 0;
        while (p[at(home)] != 0)
            ++home;
        for (int i = home + 1; i < n; ++i)
            step(r, d, x, p[at(i - 1)], p[at(i)]);
        for (int i = home - 1; i >= 0; --i)
            step(r, d, x, p[at(i + 1)], p[at(i)]);
        return p;
    }
    const std::array<int, max_order> p = random_order(r, n, true);
    if (walks != nullptr) {
        ring_points(r, n, d, x, p, *walks);
        return p;
    }
    for (;;) {
        // Point i lies n - 1 - i steps of length below 1 from the closing
        // point, so from |x_i| >= n - i the ring cannot close: stopping the
        // attempt there rejects exactly what the full attempt would.
        int i = 1;
        for (; i < n; ++i) {
            step(r, d, x, p[at(i - 1)], p[at(i)]);
            double r2 = 0.0;
            for (int c = 0; c < d; ++c)
                r2 += x[at(p[at(i)] * d + c)] * x[at(p[at(i)] * d + c)];
            const double reach_back = n - i;
            if (r2 >= reach_back * reach_back) break;
        }
        if (i == n) return p;
    }
}

int steps_of(shape s, const shape_links& links, int n, int d, const double* x, double* steps) {
    int k = 0;
    const auto put = [&](int from, int to) {
        for (int c = 0; c < d; ++c)
            steps[at(k * d + c)] = x[at(to * d + c)] - x[at(from * d + c)];
        ++k;
    };
    if (s == shape::tree) {
        for (int v = 1; v < n; ++v)
            put(links[at(v)], v);
        return k;
    }
    for (int i = 1; i < n; ++i)
        put(links[at(i - 1)], links[at(i)]);
    if (s == shape::ring) put(links[at(n - 1)], links[0]);
    return k;
}

namespace {

std::uint64_t power_of(int base, int exponent) {
    std::uint64_t p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= static_cast<std::uint64_t>(base);
    return p;
}

std::uint64_t factorial_of(int m) {
    std::uint64_t p = 1;
    for (int i = 2; i <= m; ++i)
        p *= static_cast<std::uint64_t>(i);
    return p;
}

// x[to] = x[from] ± step, in D dimensions (D = 0: d at run time). The sign
// is a factor of ±1, exact, so no branch waits on a coin.
template <int D>
void lay(int d, double* x, int from, int to, const double* step, std::uint64_t minus = 0) {
    const int dims = D == 0 ? d : D;
    const double sign = 1.0 - 2.0 * static_cast<double>(minus & 1);
    for (int c = 0; c < dims; ++c)
        x[at(to * dims + c)] = x[at(from * dims + c)] + sign * step[c];
}

static_assert(max_order <= 16, "n^(n-2) and (n-1)! (n-1) must stay below 2^64");

// A tree from a uniform Pruefer code of one draw (n^(n-2) < 2^64 up to 16
// points), decoded with the leaves as a mask, and placed from its last bond
// back: each code entry outlives the leaf that its bond removes, so going
// backwards every bond meets a point already placed. Which point sits at the
// origin changes no value.
template <int D>
void rearrange_tree(const double* steps, sample_stream& r, int n, int d, double* x) {
    const int dims = D == 0 ? d : D;
    std::array<int, max_order> code{};
    std::array<int, max_order> left{};
    std::uint64_t fraction = n > 2 ? r.fraction_below(power_of(n, n - 2)) : 0;
    for (int i = 0; i < n - 2; ++i) {
        code[at(i)] = next_digit(fraction, n);
        ++left[at(code[at(i)])];
    }
    std::array<int, max_order> leaf{};
    vmask leaves = 0;
    for (int v = 0; v < n; ++v)
        leaves |= left[at(v)] == 0 ? bit(v) : 0;
    for (int i = 0; i < n - 2; ++i) {
        leaf[at(i)] = lowest(leaves);
        leaves &= leaves - 1;
        if (--left[at(code[at(i)])] == 0) leaves |= bit(code[at(i)]);
    }
    const int root = lowest(leaves);
    const int other = lowest(leaves & (leaves - 1));
    std::uint64_t signs = r.next64();
    origin(d, x, root);
    lay<D>(d, x, root, other, steps, signs & 1);
    for (int i = n - 3, k = 1; i >= 0; --i, ++k)
        lay<D>(d, x, code[at(i)], leaf[at(i)], steps + k * dims, (signs >> k) & 1);
}

// The steps of a chain, or all but the closing step of a ring, in a uniform
// order drawn as the digits of one uniform integer below m! (the shuffle's
// choices, from the top).
template <int D>
void rearrange_walk(const double* steps, sample_stream& r, int n, int d, double* x, bool ring) {
    const int dims = D == 0 ? d : D;
    const int m = n - 1;
    std::array<int, max_order> order{};
    for (int i = 0; i < m; ++i)
        order[at(i)] = i;
    std::uint64_t fraction =
        r.fraction_below(factorial_of(m) * static_cast<std::uint64_t>(ring ? m : 1));
    for (int i = m - 1; i > 0; --i) {
        const int j = next_digit(fraction, i + 1);
        const int keep = order[at(i)];
        order[at(i)] = order[at(j)];
        order[at(j)] = keep;
    }
    origin(d, x, 0);
    if (!ring) {
        const std::uint64_t signs = r.next64();
        for (int i = 1; i < n; ++i)
            lay<D>(d, x, i - 1, i, steps + order[at(i - 1)] * dims, (signs >> i) & 1);
        return;
    }
    // The first `turned` steps reflected through the line of their sum s (a
    // half turn about it in three dimensions), v -> 2 (v.s) s / |s|^2 - v:
    // s stays, so the ring still closes, and
    // every norm stays, so the density does too; with s fixed the map is
    // orthogonal on the other steps, so it keeps the measure.
    const int turned = 1 + next_digit(fraction, m);
    double sum[max_dimension] = {};
    for (int i = 0; i < turned; ++i)
        for (int c = 0; c < dims; ++c)
            sum[c] += steps[at(order[at(i)] * dims + c)];
    double s2 = 0.0;
    for (int c = 0; c < dims; ++c)
        s2 += sum[c] * sum[c];
    for (int i = 1; i < n; ++i) {
        const double* v = steps + order[at(i - 1)] * dims;
        if (i > turned || !(s2 > 0.0)) {
            lay<D>(d, x, i - 1, i, v);
            continue;
        }
        double dot = 0.0;
        for (int c = 0; c < dims; ++c)
            dot += v[c] * sum[c];
        const double f = 2.0 * dot / s2;
        for (int c = 0; c < dims; ++c)
            x[at(i * dims + c)] = x[at((i - 1) * dims + c)] + (f * sum[c] - v[c]);
    }
}

template <int D>
void rearrange_in(shape s, const double* steps, sample_stream& r, int n, int d, double* x) {
    if (s == shape::tree) {
        rearrange_tree<D>(steps, r, n, d, x);
    } else {
        // A ring's n steps in a uniform cyclic order: its closing step stays
        // last, and the other n - 1 are shuffled before it.
        rearrange_walk<D>(steps, r, n, d, x, s == shape::ring);
    }
}

}  // namespace

void rearrange(shape s, const double* steps, sample_stream& r, int n, int d, double* x) {
    if (d == 3) return rearrange_in<3>(s, steps, r, n, d, x);
    if (d == 2) return rearrange_in<2>(s, steps, r, n, d, x);
    rearrange_in<0>(s, steps, r, n, d, x);
}

namespace {

// The bonds of the n points of dimension D, known when compiled (D = 0: d
// at run time). A bond is half the pairs, at random: a branch on it would be
// mispredicted about half the time, so the test's outcome is a bit or-ed
// into both rows.
template <int D>
graph overlaps_of(int n, int d, const double* x) {
    const int dims = D == 0 ? d : D;
    graph g;
    g.n = n;
    for (int a = 1; a < n; ++a) {
        const double* p = x + dims * a;
        vmask row = 0;
        for (int b = 0; b < a; ++b) {
            const double* q = x + dims * b;
            double r2 = 0.0;
            for (int c = 0; c < dims; ++c)
                r2 += (p[c] - q[c]) * (p[c] - q[c]);
            const vmask bond = r2 < 1.0 ? 1u : 0u;
            row |= bond << b;
            g.adj[at(b)] |= bond << a;
        }
        g.adj[at(a)] |= row;
    }
    return g;
}

}  // namespace

graph overlaps(int n, int d, const double* x) {
    // Unrolled for each dimension up to 9; every path sums in the same order.
    switch (d) {
        case 2:
            return overlaps_of<2>(n, d, x);
        case 3:
            return overlaps_of<3>(n, d, x);
        case 4:
            return overlaps_of<4>(n, d, x);
        case 5:
            return overlaps_of<5>(n, d, x);
        case 6:
            return overlaps_of<6>(n, d, x);
        case 7:
            return overlaps_of<7>(n, d, x);
        case 8:
            return overlaps_of<8>(n, d, x);
        case 9:
            return overlaps_of<9>(n, d, x);
        default:
            return overlaps_of<0>(n, d, x);
    }
}

}  // namespace quorbel::mayer
