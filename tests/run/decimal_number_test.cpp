// Decimal numbers beyond the range of a double: b2^(n-1) in high dimensions.
#include "run/decimal_number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using quorbel::run::decimal_number;
using quorbel::run::decimal_of;
using quorbel::run::decimal_power;
using quorbel::run::scientific;
using quorbel::run::times;

TEST(DecimalNumber, WritesAsPrintfDoesWithinRange) {
    // At three digits 9.99996 rounds up to 10, so the carry must move into the exponent:
    // 1.000e+01, while six digits keep 9.999960e+00. 2.5e-310 is subnormal and 1.7e308 lies just
    // under the largest double.
    for (const double x : {1.0, -1.0, 0.5, 9.99996, 1234.5678, -3.0e-7, 6.02214076e23, 1.5e-300,
                           2.5e-310, 1.7e308}) {
        for (const int digits : {0, 3, 6}) {
            char want[64];
            std::snprintf(want, sizeof want, "%.*e", digits, x);
            EXPECT_EQ(scientific(decimal_of(x), digits), want) << x << " " << digits;
        }
    }
    EXPECT_EQ(scientific(decimal_of(0.0), 2), "0.00e+00");
}

TEST(DecimalNumber, PowersFarBeyondTheRange) {
    // b2 in 100 dimensions is V_100 / 2 = pi^50 / (2 * 50!), about 1.2e-40,
    // so b2^63 is near 1e-2496: exponents and mantissas against logarithms
    // in long double.
    const struct {
        double base;
        int k;
    } cases[] = {{1.0e-10, 63}, {3.0e-40, 127}, {7.5e12, 100}, {0.5, 3000}, {2.0, 1}};
    for (const auto& c : cases) {
        const decimal_number p = decimal_power(c.base, c.k);
        const long double l =
            static_cast<long double>(c.k) * std::log10(static_cast<long double>(c.base));
        // Rounding down, not toward zero, keeps the mantissa in [1, 10) for negative logarithms
        // too: 0.5^3000 has l near -903.09, so e is -904 and the mantissa 10^0.91, about 8.13.
        const long double e = std::floor(l);
        EXPECT_EQ(p.exponent, static_cast<std::int64_t>(e)) << c.base << "^" << c.k;
        // The tolerance scales with the mantissa because an absolute error in l becomes a relative
        // error in 10^(l - e).
        EXPECT_NEAR(p.mantissa, static_cast<double>(std::pow(10.0L, l - e)), 1e-11 * p.mantissa)
            << c.base << "^" << c.k;
    }
    EXPECT_EQ(scientific(decimal_power(1.0e-10, 63), 4), "1.0000e-630");
}

TEST(DecimalNumber, ProductsKeepSignsAndZero) {
    const decimal_number p = times(decimal_power(1.0e-200, 3), -2.5);
    EXPECT_EQ(scientific(p, 3), "-2.500e-600");
    EXPECT_EQ(times(p, 0.0).mantissa, 0.0);
    // Starts nonzero so that the check for 0.0 proves as_double wrote to x even though it returned
    // false for -2.5e-600.
    double x = 1.0;
    EXPECT_FALSE(quorbel::run::as_double(p, x));
    EXPECT_EQ(x, 0.0);
    EXPECT_TRUE(quorbel::run::as_double(times(decimal_power(10.0, 300), 1.25), x));
    EXPECT_DOUBLE_EQ(x, 1.25e300);
}

}  // namespace
