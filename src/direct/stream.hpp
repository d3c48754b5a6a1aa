// The stream of accepted unit-ball vects. Every spher_vector call takes the
// next vect of this stream, so a run can draw it ahead in bulk, on several
// threads, and hand each shot its own stretch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "direct/geometry.hpp"
#include "direct/random.hpp"

namespace quorbel::direct {

// Outputs one attempt of spher_vector consumes.
inline constexpr std::uint64_t outputs_per_attempt = 3;

// Makes `attempts` attempts from g, writing the accepted vects to out in
// stream order, and returns how many were accepted. out must have room for
// `attempts` vects. g ends where spher_vector would leave it.
std::size_t draw_attempts(lcg& g, std::size_t attempts, vect* out);

}  // namespace quorbel::direct
