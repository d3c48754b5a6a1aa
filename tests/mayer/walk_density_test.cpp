// The walk densities of odd dimensions up to 9 against independent forms: at the
// origin, the ring integrals; after two steps, the overlap of two unit balls;
// and a falling profile, which the ring sampler's bounds rely on.
#include "mayer/walk_density.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mayer/ring_integral.hpp"

namespace quorbel::mayer {
namespace {

double volume(int d) {
    return std::pow(std::numbers::pi, d / 2.0) / std::tgamma(d / 2.0 + 1.0);
}

TEST(WalkDensities, AtTheOriginAreTheRingIntegrals) {
    for (int d = 1; d <= 9; d += 2) {
        const walk_densities w(15, d);
        EXPECT_NEAR(w.normaliser(1) * w.at(1, 0.0), 1.0, 1e-12) << "d=" << d;
        for (int k = 2; k <= 15; ++k) {
            const double ring = ring_ratio(k, d) * std::pow(volume(d), k - 1);
            EXPECT_NEAR(w.normaliser(k) * w.at(k, 0.0), ring, 1e-9 * ring)
                << "d=" << d << " k=" << k;
        }
    }
}

// p_2(r) is the volume shared by two unit balls at distance r:
// 2 V_(d-1) ∫_(r/2)^1 (1 - x^2)^((d-1)/2) dx, by Simpson's rule.
TEST(WalkDensities, TwoStepsAreTheOverlapOfTwoBalls) {
    for (int d = 1; d <= 9; d += 2) {
        const walk_densities w(2, d);
        for (const double r : {0.0, 0.3, 0.99, 1.0, 1.5, 1.97}) {
            constexpr int steps = 2000;
            const double lo = r / 2.0;
            const double h = (1.0 - lo) / steps;
            double sum = 0.0;
            for (int i = 0; i <= steps; ++i) {
                const double x = lo + i * h;
                const double weight = i == 0 || i == steps ? 1.0 : (i % 2 == 0 ? 2.0 : 4.0);
                sum += weight * std::pow(1.0 - x * x, (d - 1) / 2.0);
            }
            const double lens = 2.0 * volume(d - 1) * sum * h / 3.0;
            EXPECT_NEAR(w.normaliser(2) * w.at(2, r), lens, 1e-10 * volume(d) + 1e-9 * lens)
                << "d=" << d << " r=" << r;
        }
    }
}

TEST(WalkDensities, FallWithTheRadiusAndVanishBeyondKSteps) {
    for (int d = 1; d <= 9; d += 2) {
        const walk_densities w(12, d);
        for (int k = 1; k <= 12; ++k) {
            // Near r = k the values are rounding noise far below p_k(0).
            const double top = w.at(k, 0.0);
            const double noise = 1e-10 * top;
            EXPECT_GT(top, 0.0);
            double last = top;
            for (int step = 1; step < 100 * k; ++step) {
                const double r = 0.01 * step;
                const double v = w.at(k, r);
                EXPECT_LE(v, last + noise) << "d=" << d << " k=" << k << " r=" << r;
                EXPECT_GE(v, -noise) << "d=" << d << " k=" << k << " r=" << r;
                last = v;
            }
            EXPECT_EQ(w.at(k, k), 0.0);
        }
    }
    EXPECT_FALSE(has_walk_densities(2));
    EXPECT_FALSE(has_walk_densities(11));
    EXPECT_THROW(walk_densities(5, 4), std::invalid_argument);
}

}  // namespace
}  // namespace quorbel::mayer
