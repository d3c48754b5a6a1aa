// The concise notation of a value and its standard error: the error's two
// leading digits in parentheses after the value's last printed decimal, as
// in 0.004175(25) for 0.004175 ± 0.000025.
#pragma once

#include <string>

namespace quorbel::run {

// value(error) with two digits of error; an error of zero or one that is
// not finite gives the value with six decimals and "(0)" or "(?)". Errors of
// 100 and more show as whole numbers, 12345(250). The digits come from exact
// products by ten, not from log10, so every C library prints the same.
std::string concise(double value, double error);

// The decimals that concise gives the value for this error.
int concise_decimals(double error);

}  // namespace quorbel::run
