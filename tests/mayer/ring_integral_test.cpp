// The ring integrals against published 3D values and, in 1D, against the
// Irwin-Hall density, an independent closed form.
#include "mayer/ring_integral.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorbel::mayer {
namespace {

TEST(RingIntegral, ThreeDimensionsMatchTheTable) {
    // R_n for unit spheres, n = 3..12.
    const double table[] = {8.224670,    23.798821,   73.280513,    238.014173,    801.849308,
                            2776.766213, 9823.409216, 35350.421306, 128997.053742, 476213.794443};
    const double v = 4.0 * std::numbers::pi / 3.0;
    for (int n = 3; n <= 12; ++n) {
        const double r = ring_ratio(n, 3) * std::pow(v, n - 1);
        EXPECT_NEAR(r, table[n - 3], 1e-6) << "n=" << n;
    }
    EXPECT_NEAR(ring_ratio(3, 3) * v * v, 15.0 * std::numbers::pi * std::numbers::pi / 18.0, 1e-12);
    EXPECT_DOUBLE_EQ(ring_ratio(2, 3), 1.0);
}

// R_n / 2^(n-1) in 1D is the density at n/2 of a sum of n uniforms on
// (0, 1): (1/(n-1)!) Σ_k (-1)^k C(n,k) (n/2 - k)^(n-1) over k <= n/2.
TEST(RingIntegral, OneDimensionIsTheIrwinHallDensity) {
    for (int n = 2; n <= 16; ++n) {
        double sum = 0.0;
        double binomial = 1.0;
        for (int k = 0; 2 * k <= n; ++k) {
            if (k > 0) binomial = binomial * (n - k + 1) / k;
            const double term = binomial * std::pow(n / 2.0 - k, n - 1);
            sum += k % 2 == 0 ? term : -term;
        }
        for (int i = 2; i < n; ++i)
            sum /= i;
        EXPECT_NEAR(ring_ratio(n, 1), sum, 1e-12) << "n=" << n;
    }
}

// Every dimension has the ring integral; beyond 16 and below 2 points none.
TEST(RingIntegral, EveryDimensionOneToSixteen) {
    for (int d = 1; d <= 16; ++d) {
        EXPECT_TRUE(has_ring_integral(d));
        EXPECT_DOUBLE_EQ(ring_ratio(2, d), 1.0);
        for (int n = 4; n <= 16; ++n)
            EXPECT_LT(ring_ratio(n, d), ring_ratio(n - 1, d)) << "d=" << d << " n=" << n;
    }
    EXPECT_FALSE(has_ring_integral(17));
    EXPECT_THROW(ring_ratio(5, 17), std::invalid_argument);
    EXPECT_THROW(ring_ratio(1, 3), std::invalid_argument);
}

// The Fourier-Bessel integral against the exact piecewise forms in d = 1 and
// d = 3, and the committed table against the integral in every dimension.
TEST(RingIntegral, FourierFormMatchesTheExactOnesAndTheTable) {
    for (const int d : {1, 3}) {
        for (int n = 4; n <= 16; ++n) {
            EXPECT_NEAR(ring_ratio_fourier(n, d), ring_ratio(n, d), 1e-10 * ring_ratio(n, d))
                << "d=" << d << " n=" << n;
        }
    }
    for (const int d : {2, 5, 8, 16}) {
        for (const int n : {3, 6, 10, 16}) {
            EXPECT_DOUBLE_EQ(ring_ratio_fourier(n, d), ring_ratio(n, d)) << "d=" << d << " n=" << n;
        }
    }
}

// R_3 / V^2 is the chance that two unit-ball steps end within 1 of the
// start: with the overlap of two unit balls at distance r written as a slab
// integral, 2 V_(d-1) / V_d ∫_0^1 (1 - x^2)^((d-1)/2) min(2x, 1)^d dx,
// integrated here by Simpson's rule on s with x = 1 - s^2 near the rim.
TEST(RingIntegral, TriangleIntegralInEveryDimension) {
    const auto volume = [](int d) {
        return std::pow(std::numbers::pi, d / 2.0) / std::tgamma(d / 2.0 + 1.0);
    };
    for (int d = 1; d <= 16; ++d) {
        const auto part = [d](double x) {
            return std::pow(1.0 - x * x, (d - 1) / 2.0) * std::pow(std::min(2.0 * x, 1.0), d);
        };
        constexpr int steps = 20000;
        // x in (0, 1/2) directly; x in (1/2, 1) through s in (0, sqrt(1/2)).
        double inner = 0.0;
        double outer = 0.0;
        const double h = 0.5 / steps;
        const double top = std::sqrt(0.5);
        const double k = top / steps;
        for (int i = 0; i <= steps; ++i) {
            const double w = i == 0 || i == steps ? 1.0 : (i % 2 == 0 ? 2.0 : 4.0);
            inner += w * part(i * h);
            const double s = i * k;
            outer += w * part(1.0 - s * s) * 2.0 * s;
        }
        const double exact = 2.0 * volume(d - 1) / volume(d) * (inner * h + outer * k) / 3.0;
        EXPECT_NEAR(ring_ratio(3, d), exact, 1e-9 * exact) << "d=" << d;
    }
}

}  // namespace
}  // namespace quorbel::mayer
