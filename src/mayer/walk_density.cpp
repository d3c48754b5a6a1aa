// Walk densities from the same 1D convolutions as the ring integrals. In odd
// d = 2m + 1 a radial density p and its projection P onto a line satisfy
// p(r) = (-1/(2 pi) (1/r) d/dr)^m P(r) (Abel's inversion, m times); the
// projection of the unit ball is V_(d-1) (1 - x^2)^m, a polynomial, and
// projections of convolutions are 1D convolutions, so each p_k is exact
// piecewise polynomial arithmetic, up to the powers of r it is divided by.
#include "mayer/walk_density.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>

namespace quorbel::mayer {

namespace {

poly times(const poly& a, const poly& b) {
    poly out(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    return out;
}

poly power(const poly& a, int m) {
    poly out{1.0};
    for (int i = 0; i < m; ++i)
        out = times(out, a);
    return out;
}

// (1/r) d/dr of an even polynomial in r: c_i r^i becomes i c_i r^(i-2) (the
// odd terms are rounding only).
poly radial_at_zero(const poly& p) {
    poly out;
    for (std::size_t i = 2; i < p.size(); ++i)
        out.push_back(static_cast<double>(i) * p[i]);
    return out;
}

// With q / r^e and r = t + j: (1/r) d/dr (q / r^e) = (q' r - e q) / r^(e+2).
poly radial_away(const poly& q, int e, int j) {
    const poly d = derivative(q);
    poly out(q.size() + 1, 0.0);
    for (std::size_t i = 0; i < d.size(); ++i) {
        out[i] += j * d[i];
        out[i + 1] += d[i];
    }
    for (std::size_t i = 0; i < q.size(); ++i)
        out[i] -= e * q[i];
    return out;
}

}  // namespace

// Beyond 9 dimensions the alternating coefficients of (1 - x^2)^m cost more
// than 1e-10 of relative precision (1e-6 at d = 15): no exact forms there.
bool has_walk_densities(int d) {
    return d >= 1 && d <= 9 && d % 2 == 1;
}

walk_densities::walk_densities(int steps, int d) : m_((d - 1) / 2) {
    if (!has_walk_densities(d) || steps < 1) throw std::invalid_argument("no walk densities");
    // (1 - x^2)^m about -1 (t = x + 1: 2t - t^2) and about 0.
    const poly kernel = power(poly{1.0, 0.0, -1.0}, m_);
    spline s;
    s.half = 1;
    s.pieces = {power(poly{0.0, 2.0, -1.0}, m_), kernel};
    for (int k = 1; k <= steps; ++k) {
        if (k > 1) s = convolve(s, kernel);
        std::vector<poly> radial;
        for (int j = 0; j < k; ++j) {
            poly p = s.pieces[static_cast<std::size_t>(j + s.half)];
            for (int i = 0; i < m_; ++i)
                p = j == 0 ? radial_at_zero(p) : radial_away(p, 2 * i, j);
            if (m_ % 2 == 1)
                for (double& c : p)
                    c = -c;
            radial.push_back(p);
        }
        pieces_.push_back(radial);
    }
    for (int k = 1; k <= steps; ++k) {
        const double width = static_cast<double>(k) * k / cells;
        inverse_width_.push_back(1.0 / width);
        for (int j = 0; j <= cells; ++j)
            edges_.push_back(j == cells ? 0.0 : at(k, std::sqrt(j * width)));
    }
}

double walk_densities::at(int k, double r) const {
    if (r >= k) return 0.0;
    const int j = static_cast<int>(r);
    const double t = r - j;
    const poly& p = pieces_[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j)];
    double v = value_at(p, t);
    if (j == 0) return v;
    for (int i = 0; i < m_; ++i)
        v /= r * r;
    return v;
}

double walk_densities::normaliser(int k) const {
    // V_(d-1) = pi^m / m!, once a step, and (1 / (2 pi))^m once.
    double ball = 1.0;
    for (int i = 1; i <= m_; ++i)
        ball *= std::numbers::pi / i;
    double f = 1.0;
    for (int i = 0; i < k; ++i)
        f *= ball;
    for (int i = 0; i < m_; ++i)
        f /= 2.0 * std::numbers::pi;
    return f;
}

}  // namespace quorbel::mayer
