/*
 * Computes powers and factorials by repeated multiplication.
 */
#include "direct/numeric.hpp"

namespace quorbel::direct {

long double int_pow(float x, int n) {
    long double r = x;
    // Repeated squaring could round differently.
    for (int i = 1; i < n; ++i)
        r *= static_cast<long double>(x);
    return r;
}

// 13! overflows a 32-bit int.
int fact(int n) {
    return n <= 1 ? 1 : n * fact(n - 1);
}

}  // namespace quorbel::direct
