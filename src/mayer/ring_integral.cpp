// Piecewise polynomials on unit intervals, convolved with a polynomial kernel
// on (-1, 1); every piece is kept in the local variable t = x - j of [j, j+1).
#include "mayer/ring_integral.hpp"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace quorbel::mayer {

namespace {

using poly = std::vector<double>;  // coefficient of t^k at k

// Pieces for j = -half .. half-1.
struct spline {
    int half = 0;
    std::vector<poly> pieces;
};

// Coefficients K[a][b] of s^a t^b in h(s - t + c).
std::vector<poly> shifted_kernel(const poly& h, double c) {
    const std::size_t deg = h.size();
    std::vector<poly> total(deg, poly(deg, 0.0));
    std::vector<poly> power(deg, poly(deg, 0.0));  // (s - t + c)^a
    power[0][0] = 1.0;
    for (std::size_t a = 0; a < deg; ++a) {
        if (a > 0) {
            std::vector<poly> next(deg, poly(deg, 0.0));
            for (std::size_t i = 0; i < deg; ++i) {
                for (std::size_t j = 0; i + j < deg; ++j) {
                    const double v = power[i][j];
                    if (v == 0.0) continue;
                    next[i][j] += c * v;
                    if (i + 1 < deg) next[i + 1][j] += v;
                    if (j + 1 < deg) next[i][j + 1] -= v;
                }
            }
            power = next;
        }
        for (std::size_t i = 0; i < deg; ++i)
            for (std::size_t j = 0; j < deg; ++j)
                total[i][j] += h[a] * power[i][j];
    }
    return total;
}

enum class range { below_s, whole, above_s };

// Adds ∫ p(t) h(s - t + c) dt over the range to `out`, a polynomial in s.
void add_part(poly& out, const poly& p, const std::vector<poly>& kernel, range part) {
    for (std::size_t a = 0; a < kernel.size(); ++a) {
        for (std::size_t b = 0; b < kernel.size(); ++b) {
            const double kab = kernel[a][b];
            if (kab == 0.0) continue;
            for (std::size_t k = 0; k < p.size(); ++k) {
                const std::size_t e = k + b + 1;
                const double w = kab * p[k] / static_cast<double>(e);
                if (part == range::whole || part == range::above_s) {
                    if (out.size() <= a) out.resize(a + 1, 0.0);
                    out[a] += w;
                }
                if (part != range::whole) {
                    const std::size_t to = a + e;
                    if (out.size() <= to) out.resize(to + 1, 0.0);
                    out[to] += part == range::below_s ? w : -w;
                }
            }
        }
    }
}

spline convolve(const spline& p, const poly& h) {
    const std::vector<poly> k_minus = shifted_kernel(h, -1.0);
    const std::vector<poly> k_zero = shifted_kernel(h, 0.0);
    const std::vector<poly> k_plus = shifted_kernel(h, 1.0);
    spline out;
    out.half = p.half + 1;
    out.pieces.assign(static_cast<std::size_t>(2 * out.half), poly{});
    for (int i = -out.half; i < out.half; ++i) {
        poly& o = out.pieces[static_cast<std::size_t>(i + out.half)];
        const auto piece = [&](int j) -> const poly* {
            if (j < -p.half || j >= p.half) return nullptr;
            return &p.pieces[static_cast<std::size_t>(j + p.half)];
        };
        // y in [i+1, x+1): u = s - t - 1; y in [i, i+1): u = s - t;
        // y in (x-1, i): u = s - t + 1.
        if (const poly* q = piece(i + 1)) add_part(o, *q, k_minus, range::below_s);
        if (const poly* q = piece(i)) add_part(o, *q, k_zero, range::whole);
        if (const poly* q = piece(i - 1)) add_part(o, *q, k_plus, range::above_s);
    }
    return out;
}

double integral(const poly& p) {
    double v = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k)
        v += p[k] / static_cast<double>(k + 1);
    return v;
}

}  // namespace

bool has_ring_integral(int d) {
    return d == 1 || d == 3;
}

double ring_ratio(int n, int d) {
    if (n < 2 || !has_ring_integral(d)) throw std::invalid_argument("no ring integral");
    spline s;
    s.half = 1;
    poly kernel;
    if (d == 1) {
        s.pieces = {poly{1.0}, poly{1.0}};
        kernel = {1.0};
    } else {
        s.pieces = {poly{0.0, 2.0, -1.0}, poly{1.0, 0.0, -1.0}};  // 1 - x^2 about -1 and 0
        kernel = {1.0, 0.0, -1.0};
    }
    for (int m = 1; m < n - 1; ++m)
        s = convolve(s, kernel);
    const poly& left = s.pieces[static_cast<std::size_t>(s.half - 1)];
    const poly& right = s.pieces[static_cast<std::size_t>(s.half)];
    double r = integral(left) + integral(right);
    double scale = 0.5;  // V_1 = 2
    if (d == 3) {
        // P_{n-1}(1) is the value at t = 0 of the piece [1, 2), and the
        // factor pi^(n-1) of P_{n-1} cancels against V_3 = 4 pi / 3.
        const std::size_t at_one = static_cast<std::size_t>(s.half + 1);
        const double edge =
            at_one < s.pieces.size() && !s.pieces[at_one].empty() ? s.pieces[at_one][0] : 0.0;
        r -= 2.0 * edge;
        scale = 0.75;
    }
    for (int m = 0; m < n - 1; ++m)
        r *= scale;
    return r;
}

}  // namespace quorbel::mayer
