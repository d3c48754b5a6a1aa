// Small numeric helpers whose roundings are part of the results.
#pragma once

#include <cstdint>

namespace quorbel {

// x multiplied by itself until n factors are used, in extended precision;
// n of 1 or less gives x.
long double int_pow(float x, int n);

// n!, for the orders 2 to 6.
int fact(int n);

}  // namespace quorbel
