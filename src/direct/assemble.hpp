// B_n from the diagrams' hit counts: the signed integrals, their errors, the
// weighted sum and its error, with every rounding to single precision where
// the stores are.
#pragma once

#include <cstdint>
#include <vector>

#include "direct/diagrams.hpp"

namespace quorbel::direct {

// The reciprocal of b2 = 2π/3, as the float 0x3EF47645.
inline constexpr float inverse_b2 = 0.47746482f;

struct coefficient {
    std::vector<float> integrals;  // one per diagram
    std::vector<float> errors;     // three standard errors of each
    float value = 0.0f;            // B_n
    float error = 0.0f;            // the diagram errors added linearly
};

// Integral of one diagram: volume times the signed hit fraction, in extended
// precision, the sign put on the count so that no hits give +0.
float signed_integral(float volume, std::int64_t hits, std::int16_t nf, std::int64_t shots);

coefficient assemble(const compiled_order& c, const std::int64_t* hits, std::int64_t shots);

}  // namespace quorbel::direct
