// exp, log and the incomplete beta function of + - * / against libm and
// closed forms: within a few units in the last place over their ranges.
#include "mayer/integrals/plain_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quorbel::mayer {
namespace {

TEST(PlainMath, ExpAndLogAgreeWithLibm) {
    for (int i = 0; i < 1990; ++i) {
        const double x = -744.0 + 0.7303 * i;
        const double e = std::exp(x);
        EXPECT_NEAR(plain_exp(x), e, 4e-16 * e + 1e-322) << "x=" << x;  // subnormals round twice
    }
    EXPECT_EQ(plain_exp(-800.0), 0.0);
    EXPECT_EQ(plain_exp(0.0), 1.0);
    double x = 1e-300;
    for (int i = 0; i < 675; ++i, x *= 7.77) {
        const double l = std::log(x);
        EXPECT_NEAR(plain_log(x), l, 4e-16 * std::fabs(l) + 1e-300) << "x=" << x;
    }
    EXPECT_EQ(plain_log(1.0), 0.0);
}

// I_x(a, 1/2) for a = 1: 1 - sqrt(1 - x); I_x(1/2, 1/2) = (2/pi) asin sqrt x;
// I_x(2, 1/2) = 1 - (1 - x)^(1/2) (2 + x) / 2.
TEST(PlainMath, IncompleteBetaMeetsClosedForms) {
    for (int i = 0; i < 57; ++i) {
        const double x = 0.01 + 0.0173 * i;
        const double c = std::sqrt(1.0 - x);
        EXPECT_NEAR(regularised_beta(x, 1.0, 0.5, 2.0, x * c), 1.0 - c, 1e-15) << x;
        EXPECT_NEAR(regularised_beta(x, 0.5, 0.5, std::numbers::pi, std::sqrt(x) * c),
                    2.0 / std::numbers::pi * std::asin(std::sqrt(x)), 1e-15)
            << x;
        EXPECT_NEAR(regularised_beta(x, 2.0, 0.5, 4.0 / 3.0, x * x * c), 1.0 - c * (2.0 + x) / 2.0,
                    1e-15)
            << x;
    }
}

}  // namespace
}  // namespace quorbel::mayer
