// The concise notation of a value and its standard error: the error's two
// leading digits in parentheses after the value's last printed decimal, as
// in 0.004175(25) for 0.004175 ± 0.000025.
#pragma once

#include <string>

namespace quorbel::run {

// value(error) with two digits of error: the value rounded to the decimal of
// the error's second significant digit. An error of 10 or more keeps no
// decimals and is written whole, rounded to two significant digits
// ("12345(230)"). A zero error gives six decimals and "(0)", an error that is
// not finite or is negative "(?)". A value that rounds to zero has no sign.
// The digits come from exact products by ten, not from log10, so every C
// library prints the same.
std::string concise(double value, double error);

// The decimals that concise gives the value for this error.
int concise_decimals(double error);

// The same notation on a decimal exponent, 1.2970(14)e-51, where fixed
// decimals would lose the value: a positive error below 1e-15, or a value of
// 1e15 or more; elsewhere concise itself. The mantissa and exponent come
// from exact products by ten, like concise's digits.
std::string concise_wide(double value, double error);
// The bar as concise_wide writes its numbers: "%.1e" where they take an
// exponent, otherwise with concise's decimals.
std::string bar_wide(double value, double error, double bar);

}  // namespace quorbel::run
