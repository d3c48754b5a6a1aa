// The Ree–Hoover diagrams of orders 2 to 6 and their coefficients.
#pragma once

#include <cstdint>

namespace quorbel {

// Matrices of the diagrams of order n, n·n signed bytes each, row by row; an
// entry 1 above the diagonal is an f-bond, anything else an e-bond.
extern const std::int8_t mb2[4];
extern const std::int8_t mb3[9];
extern const std::int8_t mb4[32];
extern const std::int8_t mb5[125];
extern const std::int8_t mb6[828];

// Coefficients of the diagrams in the sum for B_n, in diagram order.
extern const std::int32_t sxa2[1];
extern const std::int32_t sxa3[1];
extern const std::int32_t sxa4[2];
extern const std::int32_t sxa5[5];
extern const std::int32_t sxa6[23];

// Indexed by the order 0 to 6; entries 0 and 1 are empty.
extern const std::int8_t* const matrices[7];
extern const std::int32_t* const sxa[7];
extern const std::int16_t ndiagrams[7];

}  // namespace quorbel
