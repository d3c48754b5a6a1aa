// Compiling one diagram into what the shot loop works from: its bond list
// (f-bonds first, origin bonds first among each kind), its sampling bounds
// and its sampling volume.
#pragma once

#include <cstdint>
#include <vector>

namespace quorbel {

// Room every diagram is given in the bond storage; order 6 needs 15.
inline constexpr int bond_storage = 20;

// A bond between moving points a < b has the code a + 16·b; an origin bond of
// moving point a has the code a, so a high nibble of 0 marks it.
inline constexpr std::uint16_t bond_code(int a, int b) {
    return static_cast<std::uint16_t>(a + 16 * b);
}
inline constexpr bool is_origin_bond(std::uint16_t code) {
    return (code & 0xF0u) == 0;
}
inline constexpr int bond_lo(std::uint16_t code) {
    return code & 0x0F;
}
inline constexpr int bond_hi(std::uint16_t code) {
    return code >> 4;
}

// Writes the n(n−1)/2 bond codes of the matrix into list; returns the
// f-bond count.
std::int32_t compile_matrix(std::int32_t n, const std::int8_t* matrix, std::uint16_t* list);

// Sets the P bounds from the first nf codes of list (exactly two relaxation
// passes) and returns their sampling volume.
float get_bounds(std::int32_t P, std::int32_t nf, const std::uint16_t* list, std::int16_t* bounds);

// Product over the moving points of 4π/3 times the cube of the bound.
float get_vol(std::int16_t P, const std::int16_t* bounds);

// Every diagram of order n (2 to 6) compiled: bond storage of bond_storage
// codes per diagram, the f-bond counts, and P bounds per diagram.
struct compiled_order {
    std::int16_t n = 0;
    std::int16_t D = 0;
    std::int16_t P = 0;
    std::vector<std::uint16_t> storage;
    std::vector<const std::uint16_t*> lists;
    std::vector<std::int16_t> nf;
    std::vector<std::int16_t> bounds;
};
compiled_order compile_order(std::int16_t n);

}  // namespace quorbel
