// R_n / V_d^(n-1) for d = 1..128 (rows) and n = 2..128 (columns), printed
// with 17 digits by bench/ring_ratio_table.cpp from MPFR: exact forms for
// n = 2, 3 and in d = 1, 3, the Fourier-Bessel integral elsewhere.
#pragma once

#include <array>

namespace quorbel::mayer {

extern const std::array<std::array<double, 127>, 128> ring_ratio_table;

}  // namespace quorbel::mayer
