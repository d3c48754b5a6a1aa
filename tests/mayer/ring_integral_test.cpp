// The ring integrals against published 3D values and, in 1D, against the
// Irwin-Hall density, an independent closed form.
#include "mayer/ring_integral.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorbel::mayer {
namespace {

TEST(ring_integral, three_dimensions_match_the_table) {
    // R_n for unit spheres, n = 3..12.
    const double table[] = {8.224670,    23.798821,   73.280513,    238.014173,    801.849308,
                            2776.766213, 9823.409216, 35350.421306, 128997.053742, 476213.794443};
    const double v = 4.0 * 3.141592653589793 / 3.0;
    for (int n = 3; n <= 12; ++n) {
        const double r = ring_ratio(n, 3) * std::pow(v, n - 1);
        EXPECT_NEAR(r, table[n - 3], 1e-6) << "n=" << n;
    }
    EXPECT_NEAR(ring_ratio(3, 3) * v * v, 15.0 * 3.141592653589793 * 3.141592653589793 / 18.0,
                1e-12);
    EXPECT_DOUBLE_EQ(ring_ratio(2, 3), 1.0);
}

// R_n / 2^(n-1) in 1D is the density at n/2 of a sum of n uniforms on
// (0, 1): (1/(n-1)!) Σ_k (-1)^k C(n,k) (n/2 - k)^(n-1) over k <= n/2.
TEST(ring_integral, one_dimension_is_the_irwin_hall_density) {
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

TEST(ring_integral, only_odd_dimensions_one_and_three) {
    EXPECT_TRUE(has_ring_integral(1));
    EXPECT_TRUE(has_ring_integral(3));
    EXPECT_FALSE(has_ring_integral(2));
    EXPECT_THROW(ring_ratio(5, 2), std::invalid_argument);
}

}  // namespace
}  // namespace quorbel::mayer
