// Each conditional of a ring by rejection against a staircase envelope.
// Between the radii max(|x| - 1, 0) and min(|x| + 1, k), p_k is cut into
// shells and bounded on each by its value at the shell's inner edge; the
// staircase is then a sum of plateaus a_j 1{|y| < R_j}, a_j >= 0, and the
// target, times the step's ball, a sum of a_j over the lenses
// L_j = B(x, 1) ∩ B(0, R_j). Each lens is covered by a body C_j of
// revolution about the line through 0 and x, the smallest of:
//   - the balls B(x, 1) and B(0, R_j), and the ball on the lens's rim;
//   - in odd dimensions, the tent: in the axial coordinate t and the squared
//     distance q from the axis, the lens is q < min(R_j^2 - t^2,
//     1 - (t - |x|)^2), two concave parabolas that meet at the rim t = a;
//     below their tangents at the rim lies the lens, and a cross-section of
//     squared radius linear in t is drawn exactly: its power m = (d - 1)/2
//     is the largest of m + 1 uniforms.
// The envelope E(y) = sum_j a_j 1{y in C_j} bounds the target everywhere;
// it is drawn as the mixture of the uniform bodies with weights a_j |C_j|
// and a point y kept with probability target / E(y). All the bodies share
// the axis, so E(y) needs only |y|^2 and y.x. Lenses in high dimensions are
// thin, which is where the tents pay.
#include "mayer/ring_points.hpp"

#include <cmath>
#include <cstddef>

#include "mayer/ball_point.hpp"

namespace quorbel::mayer {

namespace {

using std::size_t;

size_t at(int i) {
    return static_cast<size_t>(i);
}

constexpr int most_levels = 8;

// Shells of the staircase: more where p_k falls steeply across a step.
// Up to three dimensions a point of the ball costs little next to the
// envelope's set-up, and one ball is fastest; the last point, one step
// from 0, has p_1 flat over the lens, and one shell is exact.
int staircase_levels(int d, int k) {
    return d <= 3 || k == 1 ? 1 : d <= 5 ? 3 : most_levels;
}

bool uses_tents(int d) {
    return d % 2 == 1 && d >= 5;
}

// One term of the envelope, a body holding B(x, 1) ∩ B(0, R).
struct cover {
    double plateau = 0.0;  // a_j
    double weight = 0.0;   // a_j times the body's volume, in units of V_(d-1)
    bool tent = false;
    // A ball: centre along * x, squared radius r2.
    double along = 0.0;
    double r2 = 0.0;
    double radius = 0.0;
    // A tent: the rim at t = a with q = rim2; left of it, down to t = |x| - 1,
    // q < rim2 + left_slope (t - a); right of it, up to t = R,
    // q < rim2 - right_slope (t - a).
    double a = 0.0;
    double rim2 = 0.0;
    double outer = 0.0;  // R
    double left_slope = 0.0;
    double right_slope = 0.0;
    double left_volume = 0.0;
    double right_volume = 0.0;
};

// ∫ of w(t)^m over a segment of length `length` on which w falls linearly
// from w_hi to w_lo: length (w_hi^(m+1) - w_lo^(m+1)) / ((m + 1)(w_hi - w_lo)),
// summed as length / (m + 1) sum_i w_hi^i w_lo^(m-i), with no cancellation.
double segment_volume(int m, double length, double w_hi, double w_lo) {
    double sum = 1.0;
    double top = 1.0;
    for (int j = 1; j <= m; ++j) {
        top *= w_hi;
        sum = sum * w_lo + top;
    }
    return length * sum / (m + 1);
}

// t on the segment from the rim (t = a, squared radius w_hi) to `far`
// (w_lo <= w_hi) with density ∝ w(t)^m, w linear along it. While w_lo is
// well below w_hi, w itself has the density ∝ w^m on (w_lo, w_hi): the
// largest of m + 1 uniforms, scaled, kept above w_lo; nearly flat, t is
// uniform and kept with probability (w / w_hi)^m. Whichever accepts more.
double along_piece(sample_stream& r, int m, double a, double far, double w_hi, double w_lo,
                   double& w) {
    const int power = m + 1;
    if (w_lo < w_hi * (1.0 - 1.0 / power)) {
        for (;;) {
            double top = r.uniform();
            for (int i = 1; i < power; ++i) {
                const double u = r.uniform();
                if (u > top) top = u;
            }
            w = w_hi * top;
            if (w > w_lo) return a + (far - a) * ((w_hi - w) / (w_hi - w_lo));
        }
    }
    for (;;) {
        const double s = r.uniform();
        w = w_hi + (w_lo - w_hi) * s;
        double keep = 1.0;
        for (int i = 0; i < m; ++i)
            keep *= w / w_hi;
        if (r.uniform() < keep) return a + (far - a) * s;
    }
}

// A reflection that takes the last axis to ±x/|x|: the cross-section of a
// tent is drawn in the first d - 1 coordinates, its axial coordinate on the
// last.
struct frame {
    double v[max_dimension];
    double vv = 0.0;
    double sign = 1.0;  // the last axis goes to sign * x/|x|
};

frame frame_of(const double* x, double norm, int d) {
    frame f;
    const double last = x[d - 1] / norm;
    f.sign = last > 0.0 ? -1.0 : 1.0;  // keeps v away from zero
    for (int c = 0; c < d; ++c)
        f.v[c] = x[c] / norm;
    f.v[d - 1] -= f.sign;
    for (int c = 0; c < d; ++c)
        f.vv += f.v[c] * f.v[c];
    return f;
}

// V_d / V_(d-1) = ∫_{-1}^{1} (1 - t^2)^m dt for odd d = 2m + 1.
double slice_ratio(int m) {
    double v = 2.0;
    for (int i = 1; i <= m; ++i)
        v = v * (2.0 * i) / (2.0 * i + 1.0);
    return v;
}

double ball_volume(int d, double ratio, double r2) {
    double v = ratio * (d % 2 == 0 ? 1.0 : std::sqrt(r2));
    for (int e = 0; e < d / 2; ++e)
        v *= r2;
    return v;
}

// The smallest body of the cover for B(x, 1) ∩ B(0, outer), |x| = from.
void shape_cover(cover& c, int d, double ratio, double from, double outer) {
    const double r2 = outer * outer;
    c.tent = false;
    c.along = 1.0;
    c.r2 = 1.0;
    if (from == 0.0 || outer + from <= 1.0) {
        if (r2 < 1.0) {
            c.along = 0.0;
            c.r2 = r2;
        }
    } else if (outer < from + 1.0) {
        if (r2 < c.r2) {
            c.along = 0.0;
            c.r2 = r2;
        }
        const double a = (from * from + r2 - 1.0) / (2.0 * from);
        const double rim2 = r2 - a * a;
        if (a >= 0.0 && a <= from && rim2 > 0.0) {
            if (rim2 < c.r2) {
                c.along = a / from;
                c.r2 = rim2;
            }
            if (uses_tents(d)) {
                const int m = (d - 1) / 2;
                const double gap = from - a;  // from x to the rim's plane
                const double left = segment_volume(m, 1.0 - gap, rim2, (1.0 - gap) * (1.0 - gap));
                const double right = segment_volume(m, outer - a, rim2, (outer - a) * (outer - a));
                if (left + right < ball_volume(d, ratio, c.r2)) {
                    c.tent = true;
                    c.a = a;
                    c.rim2 = rim2;
                    c.outer = outer;
                    c.left_slope = 2.0 * gap;
                    c.right_slope = 2.0 * a;
                    c.left_volume = left;
                    c.right_volume = right;
                }
            }
        }
    }
}

double cover_volume(const cover& c, int d, double ratio) {
    return c.tent ? c.left_volume + c.right_volume : ball_volume(d, ratio, c.r2);
}

// Whether a point at axial t, squared distance q from the axis, |y|^2 = r2
// and y.x = dot lies in the body.
bool inside(const cover& c, double from, double from2, double t, double q, double r2, double dot) {
    if (!c.tent) return r2 - 2.0 * c.along * dot + c.along * c.along * from2 < c.r2;
    if (t <= c.a) return t > from - 1.0 && q < c.rim2 + c.left_slope * (t - c.a);
    return t < c.outer && q < c.rim2 - c.right_slope * (t - c.a);
}

// A uniform point of the body, given the previous point x.
void draw_cover(sample_stream& r, const cover& c, int d, const double* x, double from,
                const frame& f, double* y) {
    double u[max_dimension];
    if (!c.tent) {
        ball_point(r, d, u);
        for (int e = 0; e < d; ++e)
            y[e] = x[e] * c.along + c.radius * u[e];
        return;
    }
    const int m = (d - 1) / 2;
    const double pick = r.uniform() * (c.left_volume + c.right_volume);
    double w = 0.0;
    const double gap = from - c.a;
    const double t =
        pick < c.left_volume
            ? along_piece(r, m, c.a, from - 1.0, c.rim2, (1.0 - gap) * (1.0 - gap), w)
            : along_piece(r, m, c.a, c.outer, c.rim2, (c.outer - c.a) * (c.outer - c.a), w);
    ball_point(r, d - 1, u);
    const double radius = std::sqrt(w);
    double z[max_dimension];
    for (int e = 0; e + 1 < d; ++e)
        z[e] = radius * u[e];
    z[d - 1] = f.sign * t;
    double vz = 0.0;
    for (int e = 0; e < d; ++e)
        vz += f.v[e] * z[e];
    const double s = 2.0 * vz / f.vv;
    for (int e = 0; e < d; ++e)
        y[e] = z[e] - s * f.v[e];
}

}  // namespace

void ring_points(sample_stream& r, int n, int d, double* x, const std::array<int, max_order>& p,
                 const walk_densities& walks) {
    const double ratio = d % 2 == 1 ? slice_ratio((d - 1) / 2) : 1.0;
    double from = 0.0;  // |x| of the previous point
    cover covers[most_levels];
    for (int i = 1; i < n; ++i) {
        const int k = n - i;
        const int levels = staircase_levels(d, k);
        const double* prev = x + at(p[at(i - 1)] * d);
        double* next = x + at(p[at(i)] * d);
        const double lo = from > 1.0 ? from - 1.0 : 0.0;
        const double hi = from + 1.0 < k ? from + 1.0 : static_cast<double>(k);
        double total = 0.0;
        bool tents = false;
        double bound = walks.at(k, lo);  // p_k's largest value over the step
        for (int j = 0; j < levels; ++j) {
            // Shell j is [R_j, R_(j+1)); its plateau is what the bound of
            // p_k loses from this shell to the next.
            const double outer = j + 1 == levels ? hi : lo + (hi - lo) * (j + 1) / levels;
            double next_bound = j + 1 == levels ? 0.0 : walks.above(k, outer * outer);
            if (next_bound > bound) next_bound = bound;
            cover& c = covers[j];
            c.plateau = bound - next_bound;
            bound = next_bound;
            shape_cover(c, d, ratio, from, outer);
            tents = tents || c.tent;
            c.radius = std::sqrt(c.r2);
            // One body needs no weight: it is the only one drawn.
            c.weight = levels == 1 ? c.plateau : c.plateau * cover_volume(c, d, ratio);
            total += c.weight;
        }
        frame f;
        if (tents) f = frame_of(prev, from, d);
        const double from2 = from * from;
        for (;;) {
            int j = 0;
            double pick = levels > 1 ? r.uniform() * total : 0.0;
            while (j + 1 < levels && pick >= covers[j].weight) {
                pick -= covers[j].weight;
                ++j;
            }
            draw_cover(r, covers[j], d, prev, from, f, next);
            double r2 = 0.0;
            double s2 = 0.0;
            double dot = 0.0;
            for (int e = 0; e < d; ++e) {
                const double y = next[e];
                r2 += y * y;
                s2 += (y - prev[e]) * (y - prev[e]);
                dot += y * prev[e];
            }
            if (s2 >= 1.0 || r2 >= k * k) continue;
            // The point lies in the body it was drawn from.
            double envelope = covers[j].plateau;
            if (levels > 1) {
                const double t = tents ? dot / from : 0.0;
                const double q = r2 - t * t;
                for (int m = 0; m < levels; ++m)
                    if (m != j && inside(covers[m], from, from2, t, q, r2, dot))
                        envelope += covers[m].plateau;
            }
            // The cell of r^2 bounds p_k from both sides; only between the
            // bounds is p_k itself needed, and below them no level.
            if (walks.below(k, r2) >= envelope) {
                from = std::sqrt(r2);
                break;
            }
            const double level = r.uniform() * envelope;
            if (level >= walks.above(k, r2)) continue;
            if (level >= walks.below(k, r2) && level >= walks.at(k, std::sqrt(r2))) continue;
            from = std::sqrt(r2);
            break;
        }
    }
}

}  // namespace quorbel::mayer
