// Gauss-Legendre nodes and weights on (-1, 1), by Newton's method on the
// Legendre polynomial from the usual first guesses, in the precision of
// Real: the ring integrals use doubles, the series-parallel reduction long
// doubles.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace quorbel::mayer {

template <class Real>
void gauss_legendre(int m, Real tolerance, std::vector<Real>& x, std::vector<Real>& w) {
    x.assign(static_cast<std::size_t>(m), Real{0});
    w.assign(static_cast<std::size_t>(m), Real{0});
    for (int i = 0; i < m; ++i) {
        Real z = std::cos(std::numbers::pi_v<Real> * (i + Real(0.75)) / (m + Real(0.5)));
        Real dp = 0;
        for (int it = 0; it < 100; ++it) {
            Real p0 = 1;
            Real p1 = z;
            for (int k = 2; k <= m; ++k) {
                const Real p2 = ((Real(2) * k - Real(1)) * z * p1 - (k - Real(1)) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = m * (z * p1 - p0) / (z * z - Real(1));
            const Real dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < tolerance) break;
        }
        x[static_cast<std::size_t>(i)] = z;
        w[static_cast<std::size_t>(i)] = Real(2) / ((Real(1) - z * z) * dp * dp);
    }
}

}  // namespace quorbel::mayer
