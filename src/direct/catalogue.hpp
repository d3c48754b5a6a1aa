// The Ree–Hoover diagrams of orders 2 to 6 and their coefficients. Diagram
// order is visible behaviour: it numbers the output lines and fixes, within a
// shot, which random vect goes to which point. The tables are constant
// expressions, so that each order's shot plan can be built while compiling.
//
// Matrices: n·n signed bytes per diagram, row by row; an entry 1 above the
// diagonal is an f-bond, anything else an e-bond. Coefficients: the weight of
// each diagram in the sum for B_n, in diagram order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quorbel::direct {

// clang-format off
inline constexpr std::int8_t mb2[4] = {
    // diagram 0
     0,  1,
     1,  0,
};

inline constexpr std::int8_t mb3[9] = {
    // diagram 0
     0,  1,  1,
     0,  0,  1,
     0,  0,  0,
};

inline constexpr std::int8_t mb4[32] = {
    // diagram 0
     0,  1,  1, -1,
     0,  0, -1,  1,
     0,  0,  0,  1,
     0,  0,  0,  0,
    // diagram 1
     0,  1,  1,  1,
     0,  0,  1,  1,
     0,  0,  0,  1,
     0,  0,  0,  0,
};

inline constexpr std::int8_t mb5[125] = {
    // diagram 0
     0,  1,  1,  1,  1,
     0,  0,  1,  1,  1,
     0,  0,  0,  1,  1,
     0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,
    // diagram 1
     0,  1,  1,  1,  1,
     0,  0,  1,  1, -1,
     0,  0,  0, -1,  1,
     0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,
    // diagram 2
     0,  1,  1,  1, -1,
     0,  0, -1,  1,  1,
     0,  0,  0, -1,  1,
     0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,
    // diagram 3
     0,  1,  1,  1, -1,
     0,  0, -1, -1,  1,
     0,  0,  0, -1,  1,
     0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,
    // diagram 4
     0, -1,  1,  1, -1,
     0,  0, -1,  1,  1,
     0,  0,  0, -1,  1,
     0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,
};

inline constexpr std::int8_t mb6[828] = {
    // diagram 0
     0,  1,  1,  1,  1,  1,
     0,  0,  1,  1,  1,  1,
     0,  0,  0,  1,  1,  1,
     0,  0,  0,  0,  1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 1
     0,  1,  1,  1,  1,  1,
     0,  0, -1,  1,  1,  1,
     0,  0,  0,  1,  1,  1,
     0,  0,  0,  0,  1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 2
     0,  1,  1,  1,  1,  1,
     0,  0, -1,  1,  1,  1,
     0,  0,  0,  1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 3
     0,  1,  1,  1,  1,  1,
     0,  0, -1,  1,  1,  1,
     0,  0,  0,  1,  1,  1,
     0,  0,  0,  0, -1, -1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 4
     0,  1,  1,  1,  1,  1,
     0,  0, -1,  1,  1, -1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 5
     0,  1,  1,  1,  1, -1,
     0,  0,  1,  1, -1,  1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0,  1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 6
     0,  1,  1,  1,  1, -1,
     0,  0, -1,  1,  1,  1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0,  1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 7
     0,  1,  1,  1,  1, -1,
     0,  0, -1,  1,  1,  1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 8
     0,  1,  1,  1,  1, -1,
     0,  0,  1,  1, -1,  1,
     0,  0,  0,  1, -1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 9
     0,  1,  1,  1,  1, -1,
     0,  0, -1,  1,  1,  1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 10
     0,  1,  1,  1,  1, -1,
     0,  0, -1,  1, -1,  1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 11
     0,  1,  1,  1,  1, -1,
     0,  0,  1,  1, -1,  1,
     0,  0,  0, -1, -1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 12
     0,  1,  1,  1, -1, -1,
     0,  0, -1, -1,  1,  1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0,  1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 13
     0,  1,  1,  1, -1, -1,
     0,  0, -1,  1,  1, -1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 14
     0,  1,  1,  1,  1, -1,
     0,  0, -1, -1,  1,  1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 15
     0,  1,  1,  1,  1, -1,
     0,  0, -1,  1,  1, -1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 16
     0,  1,  1,  1,  1, -1,
     0,  0, -1,  1, -1,  1,
     0,  0,  0, -1, -1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 17
     0,  1,  1,  1, -1, -1,
     0,  0, -1,  1,  1, -1,
     0,  0,  0, -1, -1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 18
     0,  1,  1,  1, -1, -1,
     0,  0, -1, -1,  1,  1,
     0,  0,  0, -1,  1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0, -1,
     0,  0,  0,  0,  0,  0,
    // diagram 19
     0,  1,  1,  1, -1, -1,
     0,  0, -1, -1,  1, -1,
     0,  0,  0,  1, -1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 20
     0,  1,  1,  1,  1, -1,
     0,  0, -1, -1, -1,  1,
     0,  0,  0, -1, -1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 21
     0,  1,  1,  1, -1, -1,
     0,  0, -1, -1,  1, -1,
     0,  0,  0, -1, -1,  1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
    // diagram 22
     0,  1,  1, -1, -1, -1,
     0,  0, -1,  1, -1, -1,
     0,  0,  0, -1,  1, -1,
     0,  0,  0,  0, -1,  1,
     0,  0,  0,  0,  0,  1,
     0,  0,  0,  0,  0,  0,
};

inline constexpr std::int32_t sxa2[1] = {1};
inline constexpr std::int32_t sxa3[1] = {1};
inline constexpr std::int32_t sxa4[2] = {3, -2};
inline constexpr std::int32_t sxa5[5] = {-6, 45, -60, 10, 12};
inline constexpr std::int32_t sxa6[23] = {24, -540, 1440, -240, -288, 240, -360, -900, -360, -360, 180, 540, 40, 240, 360, 1080, -180, -720, -90, -360, 15, 180, 60};
// clang-format on

// Indexed by the order 0 to 6; entries 0 and 1 are empty.
inline constexpr const std::int8_t* matrices[7] = {nullptr, nullptr, mb2, mb3, mb4, mb5, mb6};
inline constexpr const std::int32_t* sxa[7] = {nullptr, nullptr, sxa2, sxa3, sxa4, sxa5, sxa6};
inline constexpr std::int16_t ndiagrams[7] = {0, 0, 1, 1, 2, 5, 23};

// Every limit of the method follows from the catalogue: its largest order,
// the moving points and bonds of a diagram of that order, and the most
// diagrams of any order.
inline constexpr int max_order = static_cast<int>(std::size(ndiagrams)) - 1;
inline constexpr int max_points = max_order - 1;
inline constexpr int max_bonds = max_points * (max_points + 1) / 2;
inline constexpr int max_diagrams = *std::max_element(std::begin(ndiagrams), std::end(ndiagrams));

}  // namespace quorbel::direct
