// Uniform directions in every dimension: unit length, and the moments of a
// coordinate of a uniform point of the sphere, E u^2 = 1/d and
// E u^4 = 3/(d(d+2)), in the coordinates of even and odd rank alike (an odd
// d drops half a circle).
#include "mayer/sampling/sphere_direction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace quorbel::mayer {
namespace {

TEST(SphereDirection, IsAUnitVectorWithTheSphereSMoments) {
    for (const int d : {1, 2, 3, 7, 16, 33, 128}) {
        constexpr int draws = 40000;
        double u[max_sampling_dimension];
        double second[2] = {0.0, 0.0};
        double fourth[2] = {0.0, 0.0};
        for (std::uint64_t i = 0; i < draws; ++i) {
            sample_stream r(2u, i);
            sphere_direction(r, d, u);
            double n2 = 0.0;
            for (int c = 0; c < d; ++c)
                n2 += u[c] * u[c];
            ASSERT_NEAR(n2, 1.0, 1e-14) << "d=" << d;
            // The first coordinate and the last.
            for (int side = 0; side < 2; ++side) {
                const double v = u[side == 0 ? 0 : d - 1];
                second[side] += v * v;
                fourth[side] += v * v * v * v;
            }
        }
        const double m2 = 1.0 / d;
        const double m4 = 3.0 / (d * (d + 2.0));
        for (int side = 0; side < 2; ++side) {
            // Five standard errors: Var u^2 = m4 - m2^2.
            const double e2 = 5.0 * std::sqrt((m4 - m2 * m2) / draws);
            EXPECT_NEAR(second[side] / draws, m2, e2 + 1e-15) << "d=" << d << " side " << side;
            if (d > 1) {
                EXPECT_NEAR(fourth[side] / draws, m4, 0.05 * m4) << "d=" << d;
            }
        }
    }
}

}  // namespace
}  // namespace quorbel::mayer
