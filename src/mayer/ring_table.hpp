// R_n / V_d^(n-1) for d = 1..16 (rows) and n = 3..16 (columns), from
// ring_ratio_fourier, printed by the ring_table program with 17 digits.
// Rows 1 and 3 are not used (the exact forms are), only checked.
#pragma once

#include <array>

namespace quorbel::mayer {

extern const std::array<std::array<double, 14>, 16> ring_table;

}  // namespace quorbel::mayer
