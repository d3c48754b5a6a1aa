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

void place(shape s, sample_stream& r, int n, int d, double* x, const walk_densities* walks) {
    origin(d, x, 0);
    if (s == shape::tree) {
        const rooted_tree t = random_tree(r, n);
        for (int i = 1; i < n; ++i) {
            const int v = t.order[at(i)];
            step(r, d, x, t.parent[at(v)], v);
        }
        return;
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
        return;
    }
    const std::array<int, max_order> p = random_order(r, n, true);
    if (walks != nullptr) {
        ring_points(r, n, d, x, p, *walks);
        return;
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
        if (i == n) return;
    }
}

namespace {

// The bonds of the n points of dimension D, known when compiled.
template <int D>
graph overlaps_of(int n, const double* x) {
    graph g;
    g.n = n;
    for (int a = 1; a < n; ++a) {
        const double* p = x + D * a;
        vmask row = 0;
        for (int b = 0; b < a; ++b) {
            const double* q = x + D * b;
            double r2 = 0.0;
            for (int c = 0; c < D; ++c)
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
    // A bond is half the pairs, at random: a branch on it would be mispredicted
    // about half the time, so the test's outcome is a bit or-ed into both rows.
    if (d == 3) return overlaps_of<3>(n, x);  // the common cases, unrolled
    if (d == 2) return overlaps_of<2>(n, x);
    graph g;
    g.n = n;
    for (int a = 1; a < n; ++a) {
        vmask row = 0;
        for (int b = 0; b < a; ++b) {
            double r2 = 0.0;
            for (int c = 0; c < d; ++c) {
                const double e = x[at(a * d + c)] - x[at(b * d + c)];
                r2 += e * e;
            }
            const vmask bond = r2 < 1.0 ? 1u : 0u;
            row |= bond << b;
            g.adj[at(b)] |= bond << a;
        }
        g.adj[at(a)] |= row;
    }
    return g;
}

}  // namespace quorbel::mayer
