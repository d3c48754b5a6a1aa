// The walk densities of every dimension against independent forms: at the
// origin, V p_k(0) is the ring integral R_k / V^(k-1) of the MPFR table;
// in odd d to 9, the exact piecewise forms; in every d, a density of the
// end point that integrates to one; and the same bits on every call.
#include "mayer/integrals/walk_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "mayer/integrals/ring_ratios.hpp"
#include "mayer/walk_density.hpp"

namespace quorbel::mayer {
namespace {

struct profile_case {
    int d;
    int steps;
    double tolerance;  // relative, what the panels keep in this dimension
};

class WalkProfile : public ::testing::TestWithParam<profile_case> {};

// V p_k(0) = R_k / V^(k-1): k steps that close on their start.
TEST_P(WalkProfile, MeetsTheRingIntegralsAtTheOrigin) {
    const auto [d, steps, tolerance] = GetParam();
    const walk_profiles w(steps, d);
    const double volume = std::exp(log_ball_volume(d));
    EXPECT_NEAR(volume * w.at(1, 0.0), 1.0, 1e-13);
    for (int k = 2; k <= steps; ++k) {
        const double ring = ring_integral_ratio(k, d);
        EXPECT_NEAR(volume * w.at(k, 0.0), ring, tolerance * ring) << "d=" << d << " k=" << k;
    }
}

// S_(d-1) ∫ s^(d-1) p_k(s) ds = 1, by Simpson's rule on a fine grid out to
// the reach, beyond which p_k is below e^-92 of its peak.
TEST_P(WalkProfile, IntegratesToOne) {
    const auto [d, steps, tolerance] = GetParam();
    const walk_profiles w(steps, d);
    const double sphere = d * std::exp(log_ball_volume(d));
    for (const int k : {2, 3, steps / 2, steps}) {
        constexpr int cells = 20000;
        const double h = w.reach(k) / cells;
        double sum = 0.0;
        for (int i = 0; i <= cells; ++i) {
            const double s = i * h;
            const double weight = i == 0 || i == cells ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
            sum += weight * std::pow(s, d - 1) * w.at(k, s);
        }
        EXPECT_NEAR(sphere * sum * h / 3.0, 1.0, tolerance + 1e-11) << "d=" << d << " k=" << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, WalkProfile,
                         ::testing::Values(profile_case{2, 12, 3e-10}, profile_case{4, 30, 2e-11},
                                           profile_case{5, 20, 1e-11}, profile_case{8, 40, 1e-11},
                                           profile_case{12, 24, 1e-11}, profile_case{20, 64, 1e-11},
                                           profile_case{50, 40, 1e-11},
                                           profile_case{100, 24, 1e-11},
                                           profile_case{128, 20, 1e-11}));

// The exact piecewise convolutions of odd dimensions to 9, V^k p_k.
TEST(WalkProfile, MatchesTheExactFormsOfOddDimensions) {
    for (const int d : {3, 5, 7, 9}) {
        const walk_densities exact(10, d);
        const walk_profiles w(10, d);
        const double volume = std::exp(log_ball_volume(d));
        for (int k = 2; k <= 10; ++k)
            for (const double s : {0.0, 0.3, 0.5, 1.0, 1.7, 2.5, 0.4 * k}) {
                const double e = exact.normaliser(k) * exact.at(k, s) / std::pow(volume, k);
                // The exact forms keep 1e-10 of p_k(0) in d = 9.
                const double top = exact.normaliser(k) * exact.at(k, 0.0) / std::pow(volume, k);
                EXPECT_NEAR(w.at(k, s), e, 1e-10 * e + 1e-11 * top)
                    << "d=" << d << " k=" << k << " s=" << s;
            }
    }
}

TEST(WalkProfile, GivesTheSameBitsOnEveryConstruction) {
    const walk_profiles a(30, 33);
    const walk_profiles b(30, 33);
    for (int k = 1; k <= 30; ++k)
        for (int i = 0; 0.37 * i < a.reach(k); ++i)
            ASSERT_EQ(a.at(k, 0.37 * i), b.at(k, 0.37 * i)) << "k=" << k << " i=" << i;
    EXPECT_THROW(walk_profiles(5, 129), std::invalid_argument);
}

}  // namespace
}  // namespace quorbel::mayer
