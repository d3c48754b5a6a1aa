// Ring integrals: exact piecewise polynomials in d = 1 and 3, a committed
// table of the Fourier-Bessel integral elsewhere (so that every build uses
// the same bits whatever its Bessel functions), and that integral itself.
#include "mayer/ring_integral.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "mayer/gauss_legendre.hpp"
#include "mayer/ring_table.hpp"
#include "mayer/spline.hpp"

namespace quorbel::mayer {

bool has_ring_integral(int d) {
    return d >= 1 && d <= 16;
}

namespace {

double exact_ring_ratio(int n, int d) {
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

}  // namespace

double ring_ratio(int n, int d) {
    if (n < 2 || !has_ring_integral(d)) throw std::invalid_argument("no ring integral");
    if (d == 1 || d == 3) return exact_ring_ratio(n, d);
    if (n == 2) return 1.0;
    return ring_table[static_cast<std::size_t>(d - 1)][static_cast<std::size_t>(n - 3)];
}

// R_n = (2 pi)^-d ∫ f^(k)^n dk with f^(k) = (2 pi / k)^(d/2) J_(d/2)(k) for
// unit diameter; over V^(n-1), with g(q) = f^(q) / V = Gamma(d/2 + 1)
// (2/q)^(d/2) J_(d/2)(q) and the angles integrated,
// R_n / V^(n-1) = 2 / (2^d Gamma(d/2 + 1) Gamma(d/2)) ∫_0^∞ g(q)^n q^(d-1) dq.
// Panels of length pi/2 with 20 Gauss points each, out to q = 3000, where
// the tail is below 1e-11 relative for n >= 4 (and n = 3, d >= 2).
double ring_ratio_fourier(int n, int d) {
    const double nu = d / 2.0;
    const double lead = 2.0 / (std::pow(2.0, d) * std::tgamma(nu + 1.0) * std::tgamma(nu));
    std::vector<double> x;
    std::vector<double> w;
    gauss_legendre(20, 1e-16, x, w);
    const double panel = std::numbers::pi / 2.0;
    double sum = 0.0;
    const int panels = 1910;  // to q = 3000
    for (int p = 0; p < panels; ++p) {
        const double a = p * panel;
        double part = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double q = a + panel * (x[i] + 1.0) / 2.0;
            const double g =
                std::tgamma(nu + 1.0) * std::pow(2.0 / q, nu) * std::cyl_bessel_j(nu, q);
            part += w[i] * std::pow(g, n) * std::pow(q, d - 1);
        }
        sum += part * panel / 2.0;
    }
    return lead * sum;
}

}  // namespace quorbel::mayer
