// The walk densities by radial convolution, panel by panel.
#include "mayer/integrals/walk_profile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "mayer/integrals/plain_math.hpp"

namespace quorbel::mayer {

namespace {

using std::size_t;

constexpr int order = 16;  // intervals of a panel
static_assert(order == walk_profiles::points - 1, "17 points a panel");
constexpr std::size_t cosine_count = 33;  // cos(m pi / 16), m = 0 .. 32
static_assert(cosine_count == 2 * order + 1, "a full turn of cosines");

// cos(m pi / 16) for m = 0 .. 32, from cos(pi / 16) by halving pi / 2 three
// times (sqrt only) and the three-term recurrence.
std::array<double, cosine_count> cosines() {
    std::array<double, cosine_count> c{};
    double h = 0.0;  // cos(pi / 2)
    for (int i = 0; i < 3; ++i)
        h = std::sqrt((1.0 + h) / 2.0);
    c[0] = 1.0;
    c[1] = h;
    for (int m = 1; m < order / 2; ++m)
        c[static_cast<size_t>(m + 1)] =
            2.0 * h * c[static_cast<size_t>(m)] - c[static_cast<size_t>(m - 1)];
    c[order / 2] = 0.0;
    for (int m = 0; m < order / 2; ++m)
        c[static_cast<size_t>(order - m)] = -c[static_cast<size_t>(m)];
    for (int m = 0; m < order; ++m)
        c[static_cast<size_t>(2 * order - m)] = c[static_cast<size_t>(m)];
    return c;
}

struct rules {
    std::array<double, walk_profiles::points> node{};    // cos(j pi / 16), 1 down to -1
    std::array<double, walk_profiles::points> weight{};  // Clenshaw-Curtis on (-1, 1)
    std::array<double, walk_profiles::points> bary{};    // barycentric weights
};

rules make_rules() {
    const auto c = cosines();
    rules r;
    for (int j = 0; j <= order; ++j) {
        const auto js = static_cast<size_t>(j);
        r.node[js] = c[js];
        double sum = 0.0;
        for (int k = 1; k <= order / 2; ++k) {
            const double b = k == order / 2 ? 1.0 : 2.0;
            sum += b / (4.0 * k * k - 1.0) * c[static_cast<size_t>((2 * k * j) % (2 * order))];
        }
        r.weight[js] = (j == 0 || j == order ? 1.0 : 2.0) / order * (1.0 - sum);
        r.bary[js] = (j % 2 == 0 ? 1.0 : -1.0) * (j == 0 || j == order ? 0.5 : 1.0);
    }
    return r;
}

const rules& the_rules() {
    static const rules r = make_rules();
    return r;
}

// Panel j is [j/per, (j+1)/per], per = 2 or 4 a unit; the first and the
// last of a unit have an integer end e (-1 for the others).
double integer_end(int panel, int per) {
    const int units = panel % per == per - 1 ? (panel + 1) / per : panel / per;  // whole
    if (panel % per == 0 || panel % per == per - 1) return units;
    return -1.0;
}

// s of the panel's local point t in (-1, 1): v = (1 + t)/2, s = e ± w v^2
// about an integer end (w = 1/per, the panel's width), a + w v elsewhere.
double panel_point(int panel, int per, double t) {
    const double v = (1.0 + t) / 2.0;
    const double w = 1.0 / per;
    const double e = integer_end(panel, per);
    if (panel % per == 0) return e + w * (v * v);
    if (panel % per == per - 1) return e - w * (v * v);
    return panel * w + w * v;
}

double panel_local(int panel, int per, double s) {
    const double w = 1.0 / per;
    if (panel % per == 0 || panel % per == per - 1) {
        const double v = std::sqrt(std::fabs(s - integer_end(panel, per)) / w);
        return 2.0 * v - 1.0;
    }
    return 2.0 * ((s - panel * w) / w) - 1.0;
}

// x^(a) for a = half-integer or integer, as h / 2 with h = 2a.
double half_power(double x, int h) {
    double p = (h % 2 == 1) ? std::sqrt(x) : 1.0;
    for (int i = 0; i < h / 2; ++i)
        p *= x;
    return p;
}

// B(h/2, 1/2) from B(1/2, 1/2) = pi and B(1, 1/2) = 2.
double half_beta(int h) {
    double b = h % 2 == 1 ? std::numbers::pi : 2.0;
    for (int a2 = h % 2 == 1 ? 1 : 2; a2 < h; a2 += 2)
        b = b * (a2 / 2.0) / (a2 / 2.0 + 0.5);
    return b;
}

double ball_volume(int d) {
    double v = d % 2 == 0 ? 1.0 : 2.0;
    for (int e = d % 2 == 0 ? 2 : 3; e <= d; e += 2)
        v = v * 2.0 * std::numbers::pi / e;
    return v;
}

// The share of the sphere of radius s about 0 within 1 of a point at
// distance r > 0.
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

}  // namespace

// Drops the panels beyond e^-92 of the largest s^(d-1) p_k, then logs the
// steep ones, which keeps their relative precision.
void walk_profiles::settle(profile& to, int k, int d, int per) {
    const rules& rule = the_rules();
    std::vector<double> top(static_cast<size_t>(to.panels), -HUGE_VAL);
    double best = -HUGE_VAL;
    for (int j = 0; j < to.panels; ++j)
        for (int i = 0; i < points; ++i) {
            const double s = panel_point(j, per, rule.node[static_cast<size_t>(i)]);
            const double v = to.value[static_cast<size_t>(j * points + i)];
            if (v <= 0.0 || s <= 0.0) continue;
            const double l = (d - 1) * plain_log(s) + plain_log(v);
            top[static_cast<size_t>(j)] = std::max(top[static_cast<size_t>(j)], l);
            best = std::max(best, l);
        }
    while (to.panels > 1 && top[static_cast<size_t>(to.panels - 1)] < best - 92.0)
        --to.panels;
    to.value.resize(static_cast<size_t>(to.panels * points));
    to.logged.assign(static_cast<size_t>(to.panels), 0);
    to.edge_power = (k - 1) * (d + 1) / 2.0;
    for (int j = 0; j < to.panels; ++j) {
        double lo = HUGE_VAL;
        double hi = 0.0;
        for (int i = 0; i < points; ++i) {
            lo = std::min(lo, to.value[static_cast<size_t>(j * points + i)]);
            hi = std::max(hi, to.value[static_cast<size_t>(j * points + i)]);
        }
        // The panel that ends on the support's edge s = k, where p_k falls as
        // (k - s)^gamma, gamma = (k - 1)(d + 1)/2 (each step adds (d + 1)/2):
        // ln p_k - gamma ln(k - s) at its other 16 points.
        double inner = HUGE_VAL;  // the least but at the edge
        for (int i = 0; i < order; ++i)
            inner = std::min(inner, to.value[static_cast<size_t>(j * points + i)]);
        if (j + 1 == per * k && inner > 0.0) {
            to.logged[static_cast<size_t>(j)] = 2;
            const double gamma = (k - 1) * (d + 1) / 2.0;
            for (int i = 0; i < order; ++i) {
                const double s = panel_point(j, per, rule.node[static_cast<size_t>(i)]);
                double& v = to.value[static_cast<size_t>(j * points + i)];
                v = plain_log(v) - gamma * plain_log(k - s);
            }
            continue;
        }
        if (lo <= 0.0 || hi <= 4.0 * lo) continue;
        to.logged[static_cast<size_t>(j)] = 1;
        for (int i = 0; i < points; ++i) {
            double& v = to.value[static_cast<size_t>(j * points + i)];
            v = plain_log(v);
        }
    }
}

walk_profiles::walk_profiles(int steps, int d)
    : d_(d),
      per_unit_(d >= 64 || (d % 2 == 0 && d >= 4 && d <= 8) ? 4 : 2),
      volume_(ball_volume(d)) {
    if (steps < 1 || d < 1 || d > 128) throw std::invalid_argument("no walk profiles");
    const rules& rule = the_rules();
    const double sphere_beta = d >= 2 ? half_beta(d - 1) : 1.0;
    kept_.resize(static_cast<size_t>(steps));
    // p_1 is exact in at(); p_2 from the lens.
    if (steps >= 2) {
        profile& p = kept_[1];
        p.panels = 2 * per_unit_;
        p.value.assign(static_cast<size_t>(p.panels * points), 0.0);
        p.logged.assign(static_cast<size_t>(p.panels), 0);
        const double lens_beta = half_beta(d + 1);
        for (int j = 0; j < p.panels; ++j)
            for (int i = 0; i < points; ++i) {
                const double s = panel_point(j, per_unit_, rule.node[static_cast<size_t>(i)]);
                const double x = 1.0 - s * s / 4.0;
                const double front = half_power(x, d + 1) * (s / 2.0);
                p.value[static_cast<size_t>(j * points + i)] =
                    s >= 2.0 ? 0.0
                             : regularised_beta(x, (d + 1) / 2.0, 0.5, lens_beta, front) / volume_;
            }
        settle(p, 2, d, per_unit_);
    }
    // Each step: every node of p_(k+1) within reach(k) + 1.
    const bool smooth_ends = d % 2 == 0 && d <= 8;
    const double per = per_unit_;
    // The rule of a node r, the same for every k: the points s and their
    // weights d w s^(d-1) F(r, s) between the breaks up to r + 1.
    struct term {
        double s;
        double weight;
    };
    std::vector<std::vector<term>> terms;
    std::vector<double> breaks;
    const auto rule_of = [&](double r, std::vector<term>& out) {
        const double lo = r > 1.0 ? r - 1.0 : 0.0;
        const double hi = r + 1.0;
        breaks.assign(1, lo);
        for (int h = static_cast<int>(per * lo) + 1; h / per < hi; ++h)
            breaks.push_back(h / per);
        if (r < 1.0 && 1.0 - r > lo) breaks.push_back(1.0 - r);
        breaks.push_back(hi);
        std::sort(breaks.begin(), breaks.end());
        for (size_t b = 0; b + 1 < breaks.size(); ++b) {
            if (breaks[b + 1] <= breaks[b]) continue;
            // Near the origin s^(d-1) itself is steep, (d-1)/s in its log:
            // cuts over which it changes by e^6 at most.
            const double span = breaks[b + 1] - breaks[b];
            int here = 1;
            while ((d - 1) * span > 6.0 * breaks[b + 1] * here)
                ++here;
            const double len = span / here;
            for (int cut = 0; cut < here; ++cut) {
                const double a = breaks[b] + span * cut / here;
                for (int q = 0; q < points; ++q) {
                    // u in (0, 1); with smooth ends s = a + len u^2 (3 - 2u).
                    const double u = (1.0 + rule.node[static_cast<size_t>(q)]) / 2.0;
                    double s = a + len * u;
                    double jac = 1.0;
                    if (smooth_ends) {
                        s = a + len * u * u * (3.0 - 2.0 * u);
                        jac = 6.0 * u * (1.0 - u);
                    }
                    if (jac == 0.0) continue;
                    // In d = 1, F is constant between the breaks and jumps at them:
                    // its value at the piece's middle, not at an end.
                    const double at_s = d == 1 ? (breaks[b] + breaks[b + 1]) / 2.0 : s;
                    const double share = r == 0.0 ? 1.0 : cap_share(d, sphere_beta, r, at_s);
                    if (share == 0.0) continue;
                    out.push_back({s, d * rule.weight[static_cast<size_t>(q)] * jac *
                                          half_power(s, 2 * (d - 1)) * share * len / 2.0});
                }
            }
        }
    };
    for (int k = 2; k < steps; ++k) {
        const profile& from = kept_[static_cast<size_t>(k - 1)];
        const double reach_k = from.panels / per;
        profile& to = kept_[static_cast<size_t>(k)];
        to.panels = std::min(per_unit_ * (k + 1), from.panels + per_unit_);
        to.value.assign(static_cast<size_t>(to.panels * points), 0.0);
        to.logged.assign(static_cast<size_t>(to.panels), 0);
        if (terms.size() < static_cast<size_t>(to.panels * points))
            terms.resize(static_cast<size_t>(to.panels * points));
        for (int j = 0; j < to.panels; ++j) {
            for (int i = 0; i < points; ++i) {
                std::vector<term>& rule_r = terms[static_cast<size_t>(j * points + i)];
                if (rule_r.empty())
                    rule_of(panel_point(j, per_unit_, rule.node[static_cast<size_t>(i)]), rule_r);
                double total = 0.0;
                for (const term& t : rule_r)
                    if (t.s < reach_k) total += t.weight * at(k, t.s);
                to.value[static_cast<size_t>(j * points + i)] = total;
            }
        }
        settle(to, k + 1, d, per_unit_);
    }
}

double walk_profiles::panel_value(const profile& p, int panel, double s) const {
    const rules& rule = the_rules();
    const double t = panel_local(panel, per_unit_, s);
    const double* v = p.value.data() + static_cast<size_t>(panel * points);
    const unsigned char mode = p.logged[static_cast<size_t>(panel)];
    // On the support's edge the point t = -1 (s = k) is left out, and the
    // barycentric weights lose its factor (t_i + 1).
    const int count = mode == 2 ? order : points;
    // The barycentric form with its divisions by t - t_i multiplied out:
    // sum_i w_i v_i prod_(j != i) (t - t_j) over the same without v_i, from
    // products before and after i; at a node it gives that node's value.
    double diff[points] = {};
    double after[points + 1];
    after[count] = 1.0;
    for (int i = count; i-- > 0;) {
        diff[i] = t - rule.node[static_cast<size_t>(i)];
        after[i] = after[i + 1] * diff[i];
    }
    double num = 0.0;
    double den = 0.0;
    double before = 1.0;
    for (int i = 0; i < count; ++i) {
        double w = rule.bary[static_cast<size_t>(i)] * before * after[i + 1];
        if (mode == 2) w *= rule.node[static_cast<size_t>(i)] + 1.0;
        num += w * v[i];
        den += w;
        before *= diff[i];
    }
    const double f = num / den;
    if (mode == 0) return std::max(f, 0.0);
    if (mode == 1) return plain_exp(f);
    const double edge = integer_end(panel, per_unit_) - s;
    if (edge <= 0.0) return 0.0;
    return plain_exp(f + (p.edge_power * plain_log(edge)));
}

double walk_profiles::at(int k, double s) const {
    if (k == 1) return s < 1.0 ? 1.0 / volume_ : 0.0;
    const profile& p = kept_[static_cast<size_t>(k - 1)];
    const int panel = static_cast<int>(per_unit_ * s);
    if (panel >= p.panels) return 0.0;
    return panel_value(p, panel, s);
}

double walk_profiles::reach(int k) const {
    if (k == 1) return 1.0;
    return kept_[static_cast<size_t>(k - 1)].panels / static_cast<double>(per_unit_);
}

}  // namespace quorbel::mayer
