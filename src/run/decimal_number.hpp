// Numbers held as a mantissa and a decimal exponent, for the quantities that
// leave the range of a double although their ratios do not: b2^(n-1) and
// B_n = (B_n / b2^(n-1)) b2^(n-1) in high dimensions (b2 is about 1.5e-10 in
// 100 dimensions, so b2^63 is about 1e-620), and V_d^(n-1). Every step is a
// product or a quotient of doubles, each correctly rounded, so every build
// and every C library gives the same bits; no logarithm decides a digit.
#pragma once

#include <cstdint>
#include <string>

namespace quorbel::run {

// mantissa · 10^exponent, with 1 <= |mantissa| < 10, or a mantissa of 0
// (exponent 0) for zero. Finite values only.
struct decimal_number {
    double mantissa = 0.0;
    std::int64_t exponent = 0;
};

// x as a decimal number; x finite.
decimal_number decimal_of(double x);

// a · x for a finite x.
decimal_number times(const decimal_number& a, double x);

// base^k for a finite base and k >= 0, by k products, each renormalised to
// [1, 10): the relative error grows by about one rounding a product, 1e-13
// at k = 1000, far below any digit printed.
decimal_number decimal_power(double base, int k);

// The value as a double where it lies within the normal range, with a
// flag false where it does not (the double is then 0 or ±infinity).
bool as_double(const decimal_number& x, double& out);

// "-1.2345e-620": `digits` decimals of the mantissa (0 to 17), an exponent
// with its sign and at least two digits, as printf's %e writes one.
std::string scientific(const decimal_number& x, int digits);

}  // namespace quorbel::run
