// Small numeric helpers whose roundings are part of the results.
#pragma once

#include <cstdint>
#include <limits>

namespace quorbel::direct {

// Every sum and product between two stores runs with a 64-bit significand; a
// long double of another width would change roundings, and so results.
static_assert(std::numeric_limits<long double>::digits == 64,
              "quorbel needs long double with a 64-bit significand (x87 extended)");

// x multiplied by itself until n factors are used, in extended precision;
// n of 1 or less gives x.
long double int_pow(float x, int n);

// n!, for the orders 2 to 6.
int fact(int n);

}  // namespace quorbel::direct
