// The ring integrals to order and dimension 128 against forms independent of
// the table's: the lens of two balls (n = 3) in every dimension, the
// Irwin-Hall density in d = 1, the exact piecewise forms in d = 1 and 3, the
// table to order and dimension 16, the cumulant expansion about the Gaussian
// walk, and the closing chance of random walks.
#include "mayer/integrals/ring_ratios.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "mayer/ball_point.hpp"
#include "mayer/ring_integral.hpp"
#include "mayer/sample_stream.hpp"

namespace quorbel::mayer {
namespace {

// B_x(a, b) = x^a (1 - x)^b / a Σ_k c_k with c_0 = 1 and
// c_(k+1) = c_k x (a + b + k) / (a + 1 + k): all terms positive
// (Abramowitz & Stegun 26.5.4 times B(a, b)).
long double incomplete_beta(long double x, long double a, long double b) {
    long double term = 1.0L;
    long double sum = 0.0L;
    for (int k = 0; k < 2000 && term > 1e-22L * sum; ++k) {
        sum += term;
        term *= x * (a + b + k) / (a + 1.0L + k);
    }
    return std::pow(x, a) * std::pow(1.0L - x, b) / a * sum;
}

long double beta(long double a, long double b) {
    return std::exp(std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b));
}

// The lens of two unit balls at distance r is V I_(1 - r^2/4)((d+1)/2, 1/2);
// integrated over |r| < 1 by parts, with a = (d + 1) / 2,
// R_3 / V^2 = I_(3/4)(a, 1/2) + 2^d B_(1/4)(a, a) / B(a, 1/2).
TEST(RingRatios, TriangleIsTheLensOfTwoBallsInEveryDimension) {
    for (int d = 1; d <= max_ring_dimension; ++d) {
        const long double a = (d + 1) / 2.0L;
        const long double exact =
            (incomplete_beta(0.75L, a, 0.5L) + std::ldexp(incomplete_beta(0.25L, a, a), d)) /
            beta(a, 0.5L);
        // The values pinned to dimension 16 came from the Fourier integral.
        const double tolerance = d <= 16 ? 2e-12 : 1e-13;
        EXPECT_NEAR(ring_integral_ratio(3, d), static_cast<double>(exact),
                    tolerance * static_cast<double>(exact))
            << "d=" << d;
    }
}

// In d = 1, R_n / 2^(n-1) is the density at n/2 of a sum of n uniforms on
// (0, 1): (1/(n-1)!) Σ_k (-1)^k C(n,k) (n/2 - k)^(n-1) over k <= n/2, whose
// terms cancel beyond what a long double keeps from about n = 36.
TEST(RingRatios, OneDimensionIsTheIrwinHallDensity) {
    for (int n = 2; n <= 32; ++n) {
        long double sum = 0.0L;
        long double binomial = 1.0L;
        for (int k = 0; 2 * k <= n; ++k) {
            if (k > 0) binomial = binomial * (n - k + 1) / k;
            long double term = binomial;
            for (int i = 1; i < n; ++i)
                term *= (n / 2.0L - k) / i;
            sum += k % 2 == 0 ? term : -term;
        }
        EXPECT_NEAR(ring_integral_ratio(n, 1), static_cast<double>(sum),
                    1e-12 * static_cast<double>(sum))
            << "n=" << n;
    }
}

// The exact piecewise forms of d = 1 and 3 in doubles keep 1e-12 while
// their alternating coefficients allow; the table to order and dimension 16
// everywhere.
TEST(RingRatios, AgreeWithTheExactFormsAndTheTableToSixteen) {
    for (const int d : {1, 3})
        for (int n = 2; n <= 24; ++n)
            EXPECT_NEAR(ring_integral_ratio(n, d), ring_ratio(n, d), 1e-12 * ring_ratio(n, d))
                << "d=" << d << " n=" << n;
    for (int d = 1; d <= 16; ++d)
        for (int n = 2; n <= 16; ++n)
            EXPECT_EQ(ring_integral_ratio(n, d), ring_ratio(n, d)) << "d=" << d << " n=" << n;
}

// p_n(0) by the cumulants of ln φ(k) = -u/c - u^2/(2c^2(c+1)) -
// 2u^3/(3c^3(c+1)(c+2)) - ..., u = k^2/4, c = d/2 + 1, about the Gaussian
// walk of variance n/(d+2) a coordinate: under its weight u is c/(2n) times
// a chi-square of d degrees, and
// ln(R_n / (V_d G)) = -d(d+2)/(4n(d+4)) - d(d+2)/(3n^2(d+6))
//                     + d(d+2)(d+3)/(4n^2(d+4)^2) + O(d/n^3),
// G = ((d+2)/(2 pi n))^(d/2), uniformly in d; the rest is -0.036 d/n^3 at
// large d.
TEST(RingRatios, FollowTheCumulantExpansionAtLargeOrderAndDimension) {
    struct point {
        int d;
        int n;
    };
    for (const point p :
         {point{20, 64}, point{50, 64}, point{100, 64}, point{20, 128}, point{64, 128},
          point{128, 128}, point{128, 96}, point{90, 110}, point{128, 16}, point{12, 24}}) {
        const double d = p.d;
        const double n = p.n;
        const double gauss = std::exp(log_ball_volume(p.d) +
                                      d / 2.0 * std::log((d + 2.0) / (2.0 * std::numbers::pi * n)));
        const double expansion = -d * (d + 2.0) / (4.0 * n * (d + 4.0)) -
                                 d * (d + 2.0) / (3.0 * n * n * (d + 6.0)) +
                                 d * (d + 2.0) * (d + 3.0) / (4.0 * n * n * (d + 4.0) * (d + 4.0));
        const double gap = std::log(ring_integral_ratio(p.n, p.d) / gauss) - expansion;
        EXPECT_LT(std::fabs(gap), 0.05 * d / (n * n * n)) << "d=" << p.d << " n=" << p.n;
    }
}

// The chance that n - 1 uniform unit-ball steps end within 1 of the start,
// counted over walks: within four standard errors.
TEST(RingRatios, AreTheClosingChanceOfRandomWalks) {
    struct point {
        int d;
        int n;
    };
    for (const point p : {point{2, 40}, point{5, 8}, point{12, 4}, point{16, 5}}) {
        constexpr int walks = 200000;
        int closed = 0;
        double x[max_dimension];
        double s[max_dimension];
        for (std::uint64_t w = 0; w < walks; ++w) {
            sample_stream r(11u, w);
            for (int c = 0; c < p.d; ++c)
                s[c] = 0.0;
            for (int k = 1; k < p.n; ++k) {
                ball_point(r, p.d, x);
                for (int c = 0; c < p.d; ++c)
                    s[c] += x[c];
            }
            double s2 = 0.0;
            for (int c = 0; c < p.d; ++c)
                s2 += s[c] * s[c];
            closed += s2 < 1.0 ? 1 : 0;
        }
        const double ratio = ring_integral_ratio(p.n, p.d);
        const double error = std::sqrt(ratio * (1.0 - ratio) / walks);
        EXPECT_NEAR(static_cast<double>(closed) / walks, ratio, 4.0 * error)
            << "d=" << p.d << " n=" << p.n;
    }
}

// ln R_n where R_n itself is a double (3D, against the published values
// of the table test) and finite where it is not: R_128 in d = 128 is
// about 10^-7500.
TEST(RingRatios, GiveTheLogarithmOfRingsOutOfRange) {
    EXPECT_NEAR(log_ring_integral(12, 3), std::log(476213.794443), 1e-9);
    EXPECT_NEAR(log_ball_volume(3), std::log(4.0 * std::numbers::pi / 3.0), 1e-15);
    const double deep = log_ring_integral(128, 128);
    EXPECT_TRUE(std::isfinite(deep));
    EXPECT_LT(deep, -1e4);
    EXPECT_NEAR(deep, std::log(ring_integral_ratio(128, 128)) + 127 * log_ball_volume(128), 1e-9);
}

TEST(RingRatios, RefuseOutsideTheTable) {
    EXPECT_THROW(ring_integral_ratio(1, 3), std::invalid_argument);
    EXPECT_THROW(ring_integral_ratio(129, 3), std::invalid_argument);
    EXPECT_THROW(ring_integral_ratio(5, 0), std::invalid_argument);
    EXPECT_THROW(ring_integral_ratio(5, 129), std::invalid_argument);
    EXPECT_EQ(ring_integral_ratio(2, 128), 1.0);
}

}  // namespace
}  // namespace quorbel::mayer
