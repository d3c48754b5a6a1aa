// Series-parallel reduction of a bond product in three dimensions.
#include "mayer/series_parallel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "mayer/gauss_legendre.hpp"

namespace quorbel::mayer {
namespace {

// Points per unit shell: every function met in the reduction is smooth on
// each shell (on the first a polynomial, on the others polynomials over
// powers of r, or with logarithms where such quotients are convolved),
// which 40 Chebyshev values hold to rounding at the degrees of six points.
constexpr int nodes = 40;
using real = long double;
constexpr real pi = std::numbers::pi_v<real>;

struct rule {
    std::array<real, nodes> x{};  // on [0, 1]
    std::array<real, nodes> w{};
};

// The Chebyshev points of the first kind on [0, 1] and their barycentric
// weights (Berrut and Trefethen, SIAM Review 46, 501 (2004)).
struct chebyshev {
    std::array<real, nodes> t{};
    std::array<real, nodes> w{};
    chebyshev() {
        for (int i = 0; i < nodes; ++i) {
            const real angle = (2 * i + 1) * pi / (2 * nodes);
            t[static_cast<std::size_t>(i)] = (1 - std::cos(angle)) / 2;
            w[static_cast<std::size_t>(i)] = (i % 2 == 0 ? 1 : -1) * std::sin(angle);
        }
    }
};

// Gauss-Legendre on [0, 1].
rule gauss_legendre_rule() {
    std::vector<real> z;
    std::vector<real> w;
    gauss_legendre(nodes, 1e-19L, z, w);
    rule g;
    for (std::size_t i = 0; i < static_cast<std::size_t>(nodes); ++i) {
        g.x[i] = (1 - z[i]) / 2;
        g.w[i] = w[i] / 2;
    }
    return g;
}

const chebyshev& points() {
    static const chebyshev c;
    return c;
}
const rule& quadrature() {
    static const rule g = gauss_legendre_rule();
    return g;
}

// A radial function on [0, shells), zero beyond: its values at the
// Chebyshev points of each unit shell.
struct radial {
    int shells = 0;
    std::vector<real> v;  // v[j * nodes + i]

    real at(real r) const {
        if (r >= shells) return 0;
        const int j = std::min(static_cast<int>(r), shells - 1);
        const real t = r - j;
        const chebyshev& c = points();
        real num = 0;
        real den = 0;
        for (int i = 0; i < nodes; ++i) {
            const real dt = t - c.t[static_cast<std::size_t>(i)];
            const real f = v[static_cast<std::size_t>(j * nodes + i)];
            if (dt == 0) return f;
            const real q = c.w[static_cast<std::size_t>(i)] / dt;
            num += q * f;
            den += q;
        }
        return num / den;
    }
};

template <class F>
radial tabulate(int shells, F f) {
    radial out;
    out.shells = shells;
    out.v.resize(static_cast<std::size_t>(shells * nodes));
    for (int j = 0; j < shells; ++j)
        for (int i = 0; i < nodes; ++i)
            out.v[static_cast<std::size_t>(j * nodes + i)] =
                f(j + points().t[static_cast<std::size_t>(i)]);
    return out;
}

// ∫_a^b f by the rule, with no kink of f inside.
template <class F>
real integrate(real a, real b, F f) {
    const rule& g = quadrature();
    real sum = 0;
    for (int i = 0; i < nodes; ++i)
        sum += g.w[static_cast<std::size_t>(i)] * f(a + (b - a) * g.x[static_cast<std::size_t>(i)]);
    return sum * (b - a);
}

radial overlap() {
    return tabulate(1, [](real) { return real{1}; });
}

radial product(const radial& a, const radial& b) {
    radial out;
    out.shells = std::min(a.shells, b.shells);
    out.v.resize(static_cast<std::size_t>(out.shells * nodes));
    for (std::size_t k = 0; k < out.v.size(); ++k)
        out.v[k] = a.v[k] * b.v[k];
    return out;
}

// (a * b)(r) = ∫ a(|y|) b(|x - y|) dy at |x| = r, in 3D:
// (2π / r) ∫ s a(s) [G(r + s) - G(|r - s|)] ds, with G(t) = ∫_0^t u b(u) du.
radial convolution(const radial& a, const radial& b) {
    // G on b's shells, then constant.
    std::vector<real> start(static_cast<std::size_t>(b.shells + 1), 0);
    for (int j = 0; j < b.shells; ++j)
        start[static_cast<std::size_t>(j + 1)] =
            start[static_cast<std::size_t>(j)] +
            integrate(j, j + 1, [&](real u) { return u * b.at(u); });
    radial g = tabulate(b.shells, [&](real t) {
        const int j = static_cast<int>(t);
        return start[static_cast<std::size_t>(j)] +
               integrate(j, t, [&](real u) { return u * b.at(u); });
    });
    const real total = start[static_cast<std::size_t>(b.shells)];
    const auto big_g = [&](real t) { return t >= b.shells ? total : g.at(t); };
    return tabulate(a.shells + b.shells, [&](real r) {
        // Kinks in s: a's shell edges, and where r + s or |r - s| crosses one of b's.
        std::vector<real> cuts;
        for (int k = 0; k <= a.shells; ++k)
            cuts.push_back(k);
        for (int k = 0; k <= b.shells; ++k)
            for (const real s : {k - r, k + r, r - k})
                if (s > 0 && s < a.shells) cuts.push_back(s);
        std::sort(cuts.begin(), cuts.end());
        real sum = 0;
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            if (!(cuts[c + 1] > cuts[c])) continue;
            sum += integrate(cuts[c], cuts[c + 1], [&](real s) {
                return s * a.at(s) * (big_g(r + s) - big_g(std::fabs(r - s)));
            });
        }
        return 2 * pi * sum / r;
    });
}

real volume_integral(const radial& f) {
    real sum = 0;
    for (int j = 0; j < f.shells; ++j)
        sum += integrate(j, j + 1, [&](real r) { return r * r * f.at(r); });
    return 4 * pi * sum;
}

// The reduction on a multigraph whose bonds carry radial functions; false
// when it sticks (a K4 minor, or a point of one bond).
struct network {
    int n = 0;
    std::vector<std::vector<int>> bond;  // index into functions, or -1
    std::vector<radial> functions;
    std::vector<bool> alive;

    explicit network(const graph& g)
        : n(g.n), bond(static_cast<std::size_t>(g.n)), alive(static_cast<std::size_t>(g.n), true) {
        for (auto& row : bond)
            row.assign(static_cast<std::size_t>(n), -1);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < a; ++b)
                if (adjacent(g, a, b)) link(a, b, bond_function());
    }
    int bond_function() {
        functions.push_back(overlap());
        return static_cast<int>(functions.size() - 1);
    }
    int& at(int a, int b) { return bond[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]; }
    // A new bond between a and b, merged with one already there.
    void link(int a, int b, int f) {
        int& slot = at(a, b);
        if (slot >= 0) {
            functions.push_back(product(functions[static_cast<std::size_t>(slot)],
                                        functions[static_cast<std::size_t>(f)]));
            f = static_cast<int>(functions.size() - 1);
        }
        slot = f;
        at(b, a) = f;
    }
    std::vector<int> neighbours(int v) {
        std::vector<int> out;
        for (int u = 0; u < n; ++u)
            if (alive[static_cast<std::size_t>(u)] && u != v && at(v, u) >= 0) out.push_back(u);
        return out;
    }
    // Removes a point of two bonds; false when none is left.
    bool series_step() {
        for (int v = 0; v < n; ++v) {
            if (!alive[static_cast<std::size_t>(v)]) continue;
            const std::vector<int> nb = neighbours(v);
            if (nb.size() != 2) continue;
            const radial joined = convolution(functions[static_cast<std::size_t>(at(v, nb[0]))],
                                              functions[static_cast<std::size_t>(at(v, nb[1]))]);
            at(v, nb[0]) = at(nb[0], v) = -1;
            at(v, nb[1]) = at(nb[1], v) = -1;
            alive[static_cast<std::size_t>(v)] = false;
            functions.push_back(joined);
            link(nb[0], nb[1], static_cast<int>(functions.size() - 1));
            return true;
        }
        return false;
    }
    int living() const { return static_cast<int>(std::count(alive.begin(), alive.end(), true)); }
};

}  // namespace

bool is_series_parallel(const graph& g) {
    if (g.n < 3 || !biconnected(g)) return false;
    // The reduction on bare bonds: a point of two bonds goes, its
    // neighbours are bonded.
    graph h = g;
    vmask left = all_vertices(g.n);
    for (bool again = true; again && std::popcount(left) > 2;) {
        again = false;
        for (int v = 0; v < g.n; ++v) {
            const vmask nb = h.adj[static_cast<std::size_t>(v)] & left;
            if ((left & bit(v)) == 0 || std::popcount(nb) != 2) continue;
            const int a = lowest(nb);
            const int b = lowest(nb & (nb - 1));
            left &= ~bit(v);
            add_edge(h, a, b);
            again = true;
        }
    }
    return std::popcount(left) == 2;
}

double series_parallel_integral(const graph& g) {
    if (!is_series_parallel(g))
        throw std::invalid_argument("not a 2-connected series-parallel graph");
    network net(g);
    while (net.living() > 2)
        if (!net.series_step()) throw std::invalid_argument("not a series-parallel graph");
    int a = 0;
    while (!net.alive[static_cast<std::size_t>(a)])
        ++a;
    int b = a + 1;
    while (!net.alive[static_cast<std::size_t>(b)])
        ++b;
    const real v = 4 * pi / 3;
    return static_cast<double>(
        volume_integral(net.functions[static_cast<std::size_t>(net.at(a, b))]) /
        std::pow(v, g.n - 1));
}

}  // namespace quorbel::mayer
