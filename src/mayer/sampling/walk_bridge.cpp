// The two parts of each step of a walk bridge, radius then direction.
#include "mayer/sampling/walk_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>

#include "mayer/integrals/plain_math.hpp"
#include "mayer/sampling/sphere_direction.hpp"

namespace quorbel::mayer {

namespace {

using std::size_t;

constexpr int cells = 48;
constexpr double widen = 1e-9;

// x^e for an integer e >= 0, by squaring.
double integer_power(double x, int e) {
    double p = 1.0;
    while (e > 0) {
        if ((e & 1) != 0) p *= x;
        x *= x;
        e >>= 1;
    }
    return p;
}

// x^(h/2).
double half_power(double x, int h) {
    return integer_power(x, h / 2) * (h % 2 == 1 ? std::sqrt(x) : 1.0);
}

double half_beta(int h) {
    double b = h % 2 == 1 ? std::numbers::pi : 2.0;
    for (int a2 = h % 2 == 1 ? 1 : 2; a2 < h; a2 += 2)
        b = b * (a2 / 2.0) / (a2 / 2.0 + 0.5);
    return b;
}

// The share of the sphere of radius s about 0 within 1 of a point at
// distance r > 0, as in the walk profiles.
double cap_share(int d, double whole, double r, double s) {
    if (d == 1) return ((std::fabs(s - r) < 1.0 ? 1.0 : 0.0) + (s + r < 1.0 ? 1.0 : 0.0)) / 2.0;
    if (s == 0.0) return r < 1.0 ? 1.0 : 0.0;
    const double c = (r * r + s * s - 1.0) / (2.0 * r * s);
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return 1.0;
    const double x = (1.0 - c) * (1.0 + c);
    const double front = half_power(x, d - 1) * std::fabs(c);
    const double i = regularised_beta(x, (d - 1) / 2.0, 0.5, whole, front);
    return c >= 0.0 ? i / 2.0 : 1.0 - i / 2.0;
}

// The cosine c > c0 of a direction on the cap, density ∝ (1 - c^2)^((d-3)/2).
// Returns the direction in u when it came whole (near the equator), else
// leaves u alone and returns c with `whole` false.
double cap_cosine(sample_stream& r, int d, double c0, const double* axis, double* u, bool& whole,
                  bridge_draw_counts* counts) {
    const int twice = d - 3;  // 2 alpha
    const double alpha = twice / 2.0;
    const double equator = alpha >= 2.0 ? std::min(0.5, 1.0 / std::sqrt(2.0 * alpha)) : 0.5;
    if (d <= 3 || c0 < equator) {
        whole = true;
        for (;;) {
            if (counts != nullptr) ++counts->direction_attempts;
            sphere_direction(r, d, u);
            double c = 0.0;
            for (int e = 0; e < d; ++e)
                c += u[e] * axis[e];
            if (c > c0) return c;
        }
    }
    whole = false;
    const double top = (1.0 - c0) * (1.0 + c0);  // q's bound
    for (;;) {
        if (counts != nullptr) ++counts->direction_attempts;
        // v ∝ v^(twice/2) on (0, 1): the largest of floor + 1 uniforms, kept
        // with probability sqrt(v) when the power is a half-integer.
        double v = 0.0;
        for (int i = 0; i <= twice / 2; ++i)
            v = std::max(v, r.uniform());
        if (twice % 2 == 1) {
            const double w = r.uniform();
            if (w * w >= v) continue;
        }
        const double q = top * v;
        // Kept with probability c0 / c: w^2 (1 - q) < c0^2.
        const double w = r.uniform();
        if (w * w * (1.0 - q) < c0 * c0) return std::sqrt(1.0 - q);
    }
}

}  // namespace

walk_bridge::walk_bridge(int steps, int d) : d_(d) {
    if (steps < 1 || steps > 127 || d < 1 || d > max_sampling_dimension)
        throw std::invalid_argument("no walk bridge");
    walks_ = walk_profiles(steps, d);
    sphere_beta_ = d >= 2 ? half_beta(d - 1) : 1.0;
}

// One point k steps before closing, given the previous one at prev (|prev|
// = from); redrawn in the rare case that rounding puts it on a bond's edge.
void walk_bridge::point(sample_stream& r, int k, const double* prev, double from, double* next,
                        bridge_draw_counts* counts) const {
    const int d = d_;
    double bound[cells];
    double floor_of[cells];
    double edge_p[cells + 1];
    double edge_f[cells + 1];
    double edge_w[cells + 1];
    double axis[max_sampling_dimension];
    double u[max_sampling_dimension];
    for (;;) {
        // The radius.
        const double lo = from > 1.0 ? from - 1.0 : 0.0;
        const double hi = std::min(from + 1.0, walks_.reach(k));
        const double width = (hi - lo) / cells;
        const double peak = from > 1.0 ? std::sqrt((from - 1.0) * (from + 1.0)) : 0.0;
        for (int j = 0; j <= cells; ++j) {
            const double s = j == cells ? hi : lo + width * j;
            edge_p[j] = walks_.at(k, s);
            edge_f[j] = from == 0.0 ? (s < 1.0 ? 1.0 : 0.0) : cap_share(d, sphere_beta_, from, s);
            edge_w[j] = integer_power(s / hi, d - 1);
        }
        double total = 0.0;
        for (int j = 0; j < cells; ++j) {
            const double a = lo + width * j;
            const double b = j + 1 == cells ? hi : lo + width * (j + 1);
            double f_top = std::max(edge_f[j], edge_f[j + 1]);
            if (from > 0.0 && peak > a && peak < b) f_top = cap_share(d, sphere_beta_, from, peak);
            if (from == 0.0 && a < 1.0) f_top = 1.0;
            bound[j] = edge_w[j + 1] * edge_p[j] * f_top * (1.0 + widen);
            floor_of[j] =
                edge_w[j] * edge_p[j + 1] * std::min(edge_f[j], edge_f[j + 1]) * (1.0 - widen);
            total += bound[j];
        }
        double s = 0.0;
        for (;;) {
            if (counts != nullptr) ++counts->radius_attempts;
            double pick = r.uniform() * total;
            int j = 0;
            while (j + 1 < cells && pick >= bound[j]) {
                pick -= bound[j];
                ++j;
            }
            s = lo + width * (j + r.uniform());
            if (s >= hi) continue;
            const double level = r.uniform() * bound[j];
            if (level < floor_of[j]) break;
            if (counts != nullptr) ++counts->evaluations;
            const double f =
                from == 0.0 ? (s < 1.0 ? 1.0 : 0.0) : cap_share(d, sphere_beta_, from, s);
            if (level < integer_power(s / hi, d - 1) * walks_.at(k, s) * f) break;
        }
        // The direction.
        if (from == 0.0) {
            if (counts != nullptr) ++counts->direction_attempts;
            sphere_direction(r, d, u);
            for (int e = 0; e < d; ++e)
                next[e] = s * u[e];
        } else {
            for (int e = 0; e < d; ++e)
                axis[e] = prev[e] / from;
            const double c0 = (from * from + s * s - 1.0) / (2.0 * from * s);
            bool whole = false;
            const double c = cap_cosine(r, d, c0, axis, u, whole, counts);
            if (whole) {
                for (int e = 0; e < d; ++e)
                    next[e] = s * u[e];
            } else {
                // A uniform direction perpendicular to the axis.
                double along = 0.0;
                do {
                    sphere_direction(r, d, u);
                    along = 0.0;
                    for (int e = 0; e < d; ++e)
                        along += u[e] * axis[e];
                    double n2 = 0.0;
                    for (int e = 0; e < d; ++e) {
                        u[e] -= along * axis[e];
                        n2 += u[e] * u[e];
                    }
                    along = n2;
                } while (along <= 0.0);
                const double scale = std::sqrt((1.0 - c) * (1.0 + c) / along);
                for (int e = 0; e < d; ++e)
                    next[e] = s * (c * axis[e] + scale * u[e]);
            }
        }
        double r2 = 0.0;
        double step2 = 0.0;
        for (int e = 0; e < d; ++e) {
            r2 += next[e] * next[e];
            step2 += (next[e] - prev[e]) * (next[e] - prev[e]);
        }
        if (step2 < 1.0 && (k > 1 || r2 < 1.0)) return;
    }
}

}  // namespace quorbel::mayer
