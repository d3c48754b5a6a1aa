// The types' integrals and staircases, and the draws of thetas.
#include "mayer/sampling/theta_sampler.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "mayer/integrals/plain_math.hpp"
#include "mayer/sampling/sphere_direction.hpp"

namespace quorbel::mayer {

namespace {

using std::size_t;

constexpr int cells = 512;
constexpr double widen = 1e-9;

// Gauss-Legendre nodes and weights on [-1, 1], the upper half, written out
// rather than from gauss_legendre.hpp, whose first guesses come from libm's
// cosine: Z_abc enters every tallied value, so its bits must not depend on
// the build.
constexpr std::array<std::array<double, 2>, 8> gauss16 = {{
    {0.09501250983763745, 0.18945061045506859},
    {0.2816035507792589, 0.1826034150449236},
    {0.45801677765722737, 0.16915651939500262},
    {0.6178762444026438, 0.14959598881657676},
    {0.755404408355003, 0.12462897125553403},
    {0.8656312023878318, 0.09515851168249259},
    {0.9445750230732326, 0.062253523938647706},
    {0.9894009349916499, 0.027152459411754037},
}};

// ln (P_a P_b P_c)(s), or `none` where one of them is 0.
constexpr double none = -1e300;
double log_walks(const walk_profiles& w, int a, int b, int c, double s) {
    double sum = 0.0;
    for (const int k : {a, b, c}) {
        const double p = w.at(k, s) * w.volume();
        if (!(p > 0.0)) return none;
        sum += plain_log(p);
    }
    return sum;
}

// ln (s^(d-1) P_a P_b P_c)(s).
double log_density(const walk_profiles& w, int d, int a, int b, int c, double s) {
    if (d == 1) return log_walks(w, a, b, c, s);
    if (!(s > 0.0)) return none;
    const double p = log_walks(w, a, b, c, s);
    return p <= none ? none : (d - 1) * plain_log(s) + p;
}

}  // namespace

theta_sampler::theta_sampler(int n, const walk_bridge& bridge) : n_(n), d_(bridge.dimension()) {
    const walk_profiles& w = bridge.walks();
    if (n < 5 || n > 128 || w.steps() < n - 3) throw std::invalid_argument("no theta sampler");
    const int d = d_;
    std::vector<double> weights;
    for (int a = 2; 3 * a <= n + 1; ++a) {
        for (int b = a; a + 2 * b <= n + 1; ++b) {
            theta_type t;
            t.a = a;
            t.b = b;
            t.c = n + 1 - a - b;
            const int c = t.c;
            t.reach = std::min({w.reach(a), w.reach(b), w.reach(c)});
            // The staircase: on a cell, s^(d-1) at its top end and the P_k
            // at its bottom end bound the density, the other ends floor it.
            const double width = t.reach / cells;
            std::vector<double> up(cells);
            std::vector<double> down(cells);
            double low_walks = log_walks(w, a, b, c, 0.0);
            t.top = none;
            for (size_t j = 0; j < cells; ++j) {
                const double lo = width * static_cast<double>(j);
                const double hi = j + 1 == cells ? t.reach : width * static_cast<double>(j + 1);
                const double high_walks = log_walks(w, a, b, c, hi);
                const double rise = d == 1 ? 0.0 : (d - 1) * plain_log(hi);
                const double fall = d == 1 ? 0.0 : lo > 0.0 ? (d - 1) * plain_log(lo) : none;
                up[j] = low_walks <= none ? none : rise + low_walks;
                down[j] = fall <= none || high_walks <= none ? none : fall + high_walks;
                t.top = std::max(t.top, up[j]);
                low_walks = high_walks;
            }
            // Every P_k is positive at 0, so every type has room for its hubs;
            // one left out would still be counted by th(H).
            if (t.top <= none) throw std::invalid_argument("a theta type without an integral");
            t.bound.resize(cells);
            t.floor.resize(cells);
            t.upto.resize(cells);
            double sum = 0.0;
            for (size_t j = 0; j < cells; ++j) {
                t.bound[j] = up[j] <= none ? 0.0 : plain_exp(up[j] - t.top) * (1.0 + widen);
                t.floor[j] = down[j] <= none ? 0.0 : plain_exp(down[j] - t.top) * (1.0 - widen);
                sum += t.bound[j];
                t.upto[j] = sum;
            }
            // Z_abc on quarter-unit panels, whose ends hold the integers
            // where the P_k have their singular points (half-integer powers
            // in even d): in v with s = lo + h (3v^2 - 2v^3), smooth at both
            // ends, two 16-point rules a panel.
            constexpr double h = 0.25;
            const auto panels = static_cast<int>(t.reach / h) + 1;
            double integral = 0.0;
            for (int q = 0; q < panels; ++q) {
                const double lo = q * h;
                const double span = std::min(lo + h, t.reach) - lo;
                if (!(span > 0.0)) break;
                for (const double v0 : {0.0, 0.5}) {
                    for (const auto& [x, wt] : gauss16) {
                        for (const double sign : {-1.0, 1.0}) {
                            const double v = v0 + 0.25 * (1.0 + sign * x);
                            const double s = lo + span * v * v * (3.0 - 2.0 * v);
                            const double ds = span * 6.0 * v * (1.0 - v) * 0.25 * wt;
                            const double g = log_density(w, d, a, b, c, s);
                            if (g > none) integral += plain_exp(g - t.top) * ds;
                        }
                    }
                }
            }
            t.log_integral = plain_log(static_cast<double>(d)) + t.top + plain_log(integral);
            const int sym = a == c ? 6 : (a == b || b == c) ? 2 : 1;
            weights.push_back(t.log_integral - plain_log(static_cast<double>(sym)));
            types_.push_back(std::move(t));
        }
    }
    if (types_.empty()) throw std::invalid_argument("no theta sampler");
    const double most = *std::max_element(weights.begin(), weights.end());
    double sum = 0.0;
    for (const double lw : weights) {
        sum += plain_exp(lw - most);
        upto_.push_back(sum);
    }
    log_weight_ = most + plain_log(sum);
}

double theta_sampler::log_integral(int a, int b, int c) const {
    for (const theta_type& t : types_)
        if (t.a == a && t.b == b && t.c == c) return t.log_integral;
    throw std::invalid_argument("no such theta");
}

double theta_sampler::separation(sample_stream& r, const walk_bridge& bridge,
                                 const theta_type& t) const {
    const double width = t.reach / cells;
    const double total = t.upto.back();
    for (;;) {
        const double pick = r.uniform() * total;
        const auto j = static_cast<size_t>(std::upper_bound(t.upto.begin(), t.upto.end(), pick) -
                                           t.upto.begin());
        if (j >= cells) continue;
        const double s = width * (static_cast<double>(j) + r.uniform());
        if (!(s > 0.0) || s >= t.reach) continue;
        const double level = r.uniform() * t.bound[j];
        if (level < t.floor[j]) return s;
        const double g = log_density(bridge.walks(), d_, t.a, t.b, t.c, s);
        if (g > none && level < plain_exp(g - t.top)) return s;
    }
}

void theta_sampler::draw(sample_stream& r, const walk_bridge& bridge, double* x,
                         theta_scratch& sc) const {
    const int n = n_;
    const int d = d_;
    const double pick = r.uniform() * upto_.back();
    auto k =
        static_cast<size_t>(std::upper_bound(upto_.begin(), upto_.end(), pick) - upto_.begin());
    if (k >= types_.size()) k = types_.size() - 1;
    const theta_type& t = types_[k];
    // The labels: a uniform order of the points, by Fisher-Yates.
    sc.labels.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        sc.labels[static_cast<size_t>(i)] = i;
    for (int i = n - 1; i > 0; --i)
        std::swap(sc.labels[static_cast<size_t>(i)],
                  sc.labels[r.below(static_cast<std::uint32_t>(i + 1))]);
    // Hub v at the origin, hub u at the separation in a uniform direction,
    // then the walks from u to v.
    sc.slots.assign(static_cast<size_t>(n) * static_cast<size_t>(d), 0.0);
    double* slot = sc.slots.data();
    const double s = separation(r, bridge, t);
    double* u = slot;
    sphere_direction(r, d, u);
    for (int e = 0; e < d; ++e)
        u[e] *= s;
    int place = 2;
    for (const int steps : {t.a, t.b, t.c}) {
        const double* prev = u;
        double from = s;
        for (int i = 1; i < steps; ++i, ++place) {
            double* next = slot + static_cast<size_t>(place) * static_cast<size_t>(d);
            bridge.point(r, steps - i, prev, from, next, nullptr);
            double r2 = 0.0;
            for (int e = 0; e < d; ++e)
                r2 += next[e] * next[e];
            from = std::sqrt(r2);
            prev = next;
        }
    }
    // Point 0 to the origin.
    size_t zero = 0;
    for (int i = 0; i < n; ++i)
        if (sc.labels[static_cast<size_t>(i)] == 0) zero = static_cast<size_t>(i);
    const double* origin = slot + zero * static_cast<size_t>(d);
    for (int i = 0; i < n; ++i) {
        double* to =
            x + static_cast<size_t>(sc.labels[static_cast<size_t>(i)]) * static_cast<size_t>(d);
        const double* at = slot + static_cast<size_t>(i) * static_cast<size_t>(d);
        for (int e = 0; e < d; ++e)
            to[e] = at[e] - origin[e];
    }
}

}  // namespace quorbel::mayer
