// A value with its standard error in the concise notation of the literature,
// the error's two leading digits in parentheses in units of the value's last
// digit: 0.004175 ± 0.000025 is "0.004175(25)".
#pragma once

#include <string>

namespace quorbel::run {

// The value rounded to the decimal of the error's second significant digit,
// then those two digits. An error of 10 or more keeps no decimals and is
// written whole, rounded to two significant digits ("12345(230)"). A zero
// error gives six decimals and "(0)"; a non-finite value or error gives
// "%g(%g)". Powers of ten come from exact products, not from log10, so the
// text is the same with every C library.
std::string concise(double value, double error);

}  // namespace quorbel::run
