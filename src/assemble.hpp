// B_n from the diagram integrals: the weighted sum, its error, the timings
// and the per-diagram lines.
#pragma once

#include <cstdint>

#include "integrate.hpp"

namespace quorbel {

// Compiles the diagrams of order n (2 to 6), integrates them with `shots`
// shots and returns B_n, its error in *err. When a stop is requested during
// the shots, or the progress line cannot be written, it returns 0 at once,
// printing nothing more.
float multi_Bn(std::int16_t n, std::int64_t shots, float* err, const engine_options& opt = {});

}  // namespace quorbel
