// Uniform points of the unit ball in dimensions 1 to 128 from + - * / and
// sqrt alone: a uniform direction times a radius distributed as r^d on
// [0, 1), the largest of d uniforms.
#pragma once

#include "mayer/sample_stream.hpp"

namespace quorbel::mayer {

// Writes a uniform point of the open unit ball of dimension d to x[0..d).
void ball_step(sample_stream& r, int d, double* x);

}  // namespace quorbel::mayer
