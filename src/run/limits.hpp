// The bounds of every run: what the runner can count and what a checkpoint
// can hold. A saved state beyond them was never written by this program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorbel::run {

// The most samples a run may ask for.
inline constexpr std::int64_t max_samples = (std::int64_t{1} << 62) - 1;

// The most units a run can count. Far beyond any run (2^48 units of the
// Mayer-sampling method are 2^58 configurations), and low enough that no
// index the runner forms from a unit number can wrap.
inline constexpr std::uint64_t max_units = std::uint64_t{1} << 48;

// The largest payload a checkpoint can hold: the direct method's largest
// tally (every set of 23 diagrams hit together) fits well within it.
inline constexpr std::uint64_t max_payload = std::uint64_t{1} << 28;

}  // namespace quorbel::run
