// The concise notation of a value and its standard error.
#include "run/concise.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using quorbel::run::concise;

TEST(Concise, TwoDigitsOfError) {
    const struct {
        double value;
        double error;
        const char* want;
    } cases[] = {
        {0.0041752, 0.0000254, "0.004175(25)"},
        {0.0041832, 0.0000011, "0.0041832(11)"},  // a leading 1 keeps two digits
        {0.0041832, 0.0000010, "0.0041832(10)"},
        {0.28571, 0.0012, "0.2857(12)"},
        {0.28571, 0.0019, "0.2857(19)"},
        // Rounding: of the value to the error's last digit, and of the error.
        {0.123456, 0.000255, "0.12346(26)"},
        {0.123449, 0.000249, "0.12345(25)"},
        {1.0, 0.000996, "1.0000(10)"},  // 9.96 rounds up to 10: one decimal fewer
        {1.0, 0.0994, "1.000(99)"},
        {1.0, 0.0996, "1.00(10)"},
        // A value below its error, and a value that rounds to zero.
        {0.0003, 0.0025, "0.0003(25)"},
        {0.00004, 0.0025, "0.0000(25)"},
        {-0.00004, 0.0025, "0.0000(25)"},
        // Negative values.
        {-0.0123, 0.0045, "-0.0123(45)"},
        {-2.3456, 0.17, "-2.35(17)"},
        // Errors of ten and more are written whole.
        {1234.5, 12.3, "1234(12)"},
        {12345.0, 234.0, "12345(230)"},
        {12.3, 5.0, "12.3(50)"},
        // No error, and values that are not numbers.
        {1.0, 0.0, "1.000000(0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(concise(c.value, c.error), c.want) << c.value << " +- " << c.error;
    }
    EXPECT_EQ(concise(NAN, 0.1), "nan(10)");
    EXPECT_EQ(concise(1.0, INFINITY), "1.000000(?)");
    EXPECT_EQ(concise(1.0, -0.1), "1.000000(?)");
    EXPECT_EQ(concise(1.0, NAN), "1.000000(?)");
}

// The decimals are those the value gets.
TEST(Concise, DecimalsOfTheValue) {
    EXPECT_EQ(quorbel::run::concise_decimals(0.0000254), 6);
    EXPECT_EQ(quorbel::run::concise_decimals(0.0996), 2);
    EXPECT_EQ(quorbel::run::concise_decimals(0.0994), 3);
    EXPECT_EQ(quorbel::run::concise_decimals(12.3), 0);
    EXPECT_EQ(quorbel::run::concise_decimals(0.0), 6);
    EXPECT_EQ(quorbel::run::concise_decimals(INFINITY), 6);
}

}  // namespace

// Where fixed decimals would lose the value, the same notation takes a
// decimal exponent; elsewhere it is concise's.
TEST(Concise, WideValuesTakeADecimalExponent) {
    const struct {
        double value;
        double error;
        const char* want;
        const char* bar;
    } cases[] = {
        {1.297e-51, 1.4e-54, "1.2970(14)e-51", "4.2e-54"},
        {-1.13665e-18, 5e-23, "-1.136650(50)e-18", "1.5e-22"},
        {-1.467e19, 7e16, "-1.4670(70)e+19", "2.1e+17"},
        {-0.0001395, 0.0000063, "-0.0001395(63)", "0.0000189"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quorbel::run::concise_wide(c.value, c.error), c.want) << c.value;
        EXPECT_EQ(quorbel::run::bar_wide(c.value, c.error, 3.0 * c.error), c.bar) << c.value;
    }
}
