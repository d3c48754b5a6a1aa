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

// How many of `attempts` attempts from g are accepted, the vects themselves
// unmade: what draw_attempts returns, at a small part of its cost. The count
// uses the widest kernel this processor has; every kernel counts alike.
std::uint64_t count_attempts(lcg g, std::uint64_t attempts);

// The count by the plain kernel, which every processor has.
std::uint64_t count_attempts_plain(lcg g, std::uint64_t attempts);

// The count by eight lanes of 52-bit multiply-adds (AVX-512 IFMA), or the
// plain kernel's count where the processor lacks them; whether it has them.
std::uint64_t count_attempts_wide(lcg g, std::uint64_t attempts);
bool wide_count_available();

}  // namespace quorbel::direct
