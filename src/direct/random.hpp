// The random source: a 64-bit linear congruential generator whose outputs are
// bits 16 to 46 of the state. The stream is fixed exactly so that one seed
// gives the same shots on every machine; the C library's rand is never used.
#pragma once

#include <cstdint>

namespace quorbel::direct {

inline constexpr std::uint64_t lcg_multiplier = 0x5DEECE66Dull;
inline constexpr std::uint64_t lcg_increment = 0xBull;

// One generator: a value, seeded by the front end and handed to the run,
// whose units each jump it to their own stretch of the stream.
struct lcg {
    std::uint64_t state = 0;
};

// A seed fills the low 32 bits; a negative seed is taken as its pattern.
inline lcg lcg_seeded(std::uint32_t seed) {
    return lcg{seed};
}

// Advances the state and returns an output in 0..2147483647.
inline std::int32_t lcg_next(lcg& g) {
    g.state = g.state * lcg_multiplier + lcg_increment;
    return static_cast<std::int32_t>((g.state >> 16) & 0x7FFFFFFFu);
}

// The step a·x + c applied k times, as one affine map (mult, add), in
// O(log k) squarings; all arithmetic is modulo 2^64.
struct lcg_step {
    std::uint64_t mult;
    std::uint64_t add;
};
constexpr lcg_step lcg_power(std::uint64_t k) {
    // Square-and-multiply over affine maps: x -> m1·x + a1 after
    // x -> m2·x + a2 is x -> m1·m2·x + (m1·a2 + a1).
    lcg_step result{1, 0};
    lcg_step square{lcg_multiplier, lcg_increment};
    while (k != 0) {
        if ((k & 1u) != 0) {
            result = {square.mult * result.mult, square.mult * result.add + square.add};
        }
        square = {square.mult * square.mult, square.mult * square.add + square.add};
        k >>= 1;
    }
    return result;
}

// The generator k outputs further on: the same state k calls of lcg_next give.
constexpr lcg lcg_jump(lcg g, std::uint64_t k) {
    const lcg_step s = lcg_power(k);
    return lcg{s.mult * g.state + s.add};
}

}  // namespace quorbel::direct
