// Compiling one diagram into what the shot loop works from: its bond list
// (f-bonds first, origin bonds first among each kind), its sampling bounds
// and its sampling volume.
#pragma once

#include <cstdint>
#include <vector>

#include "direct/catalogue.hpp"

namespace quorbel::direct {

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

namespace detail {

// Appends the codes whose matrix entry is (want_f ? 1 : not 1): origin bonds
// first, then pair bonds row by row.
constexpr int append_bonds(std::int32_t n, const std::int8_t* m, std::uint16_t* list, int k,
                           bool want_f) {
    for (std::int32_t c = 1; c < n; ++c) {
        if ((m[c] == 1) == want_f) list[k++] = static_cast<std::uint16_t>(c - 1);
    }
    for (std::int32_t r = 1; r < n - 1; ++r) {
        for (std::int32_t c = r + 1; c < n; ++c) {
            if ((m[r * n + c] == 1) == want_f) list[k++] = bond_code(r - 1, c - 1);
        }
    }
    return k;
}

// At most one of the two bounds changes, the low-nibble point's first.
constexpr void relax(std::uint16_t code, std::int16_t* bounds) {
    std::int16_t& lo = bounds[bond_lo(code)];
    std::int16_t& hi = bounds[bond_hi(code)];
    if (lo > hi + 1) {
        lo = static_cast<std::int16_t>(hi + 1);
    } else if (hi > lo + 1) {
        hi = static_cast<std::int16_t>(lo + 1);
    }
}

}  // namespace detail

// Writes the n(n−1)/2 bond codes of the matrix into list; returns the
// f-bond count.
constexpr std::int32_t compile_matrix(std::int32_t n, const std::int8_t* matrix,
                                      std::uint16_t* list) {
    const int nf = detail::append_bonds(n, matrix, list, 0, true);
    detail::append_bonds(n, matrix, list, nf, false);
    return nf;
}

// Sets the P bounds from the first nf codes of list. Two passes, not a fixed
// point: the catalogue's lists reach the f-bond distances in the first, and
// the results depend on stopping after two.
constexpr void set_bounds(std::int32_t P, std::int32_t nf, const std::uint16_t* list,
                          std::int16_t* bounds) {
    for (std::int32_t i = 0; i < P; ++i)
        bounds[i] = static_cast<std::int16_t>(P);
    for (std::int32_t i = 0; i < nf; ++i) {
        if (is_origin_bond(list[i])) {
            bounds[bond_lo(list[i])] = 1;
        } else {
            detail::relax(list[i], bounds);
        }
    }
    for (std::int32_t i = 0; i < nf; ++i) {
        if (!is_origin_bond(list[i])) detail::relax(list[i], bounds);
    }
}

// set_bounds, returning the sampling volume of the bounds.
float get_bounds(std::int32_t P, std::int32_t nf, const std::uint16_t* list, std::int16_t* bounds);

// Product over the moving points of 4π/3 times the cube of the bound.
float get_vol(std::int16_t P, const std::int16_t* bounds);

// Compiles every diagram of order n (2 to max_order): diagram i's bond list
// goes to storage + max_bonds·i, its f-bond count to nf[i] and its bounds to
// bounds + i·(n − 1).
constexpr void compile_diagrams(int n, std::uint16_t* storage, std::int16_t* nf,
                                std::int16_t* bounds) {
    for (int i = 0; i < ndiagrams[n]; ++i) {
        std::uint16_t* list = storage + max_bonds * i;
        nf[i] = static_cast<std::int16_t>(compile_matrix(n, matrices[n] + i * n * n, list));
        set_bounds(n - 1, nf[i], list, bounds + i * (n - 1));
    }
}

// Every diagram of order n compiled: max_bonds codes of bond storage per
// diagram, the f-bond counts, and P bounds per diagram. Diagrams are reached
// by their offsets, so a copy stands on its own.
struct compiled_order {
    std::int16_t n = 0;
    std::int16_t D = 0;
    std::int16_t P = 0;
    std::vector<std::uint16_t> storage;
    std::vector<std::int16_t> nf;
    std::vector<std::int16_t> bounds;

    const std::uint16_t* list(int d) const { return storage.data() + max_bonds * d; }
    const std::int16_t* bounds_of(int d) const { return bounds.data() + P * d; }
};
compiled_order compile_order(std::int16_t n);

}  // namespace quorbel::direct
