// Uniform points in the unit d-ball from + - * / and sqrt alone, so that the
// same stream gives the same point on every build.
#pragma once

#include "mayer/sample_stream.hpp"

namespace quorbel::mayer {

inline constexpr int max_dimension = 16;

// Writes a uniform point of the open unit ball of dimension d to x[0..d).
// Up to d = 3, rejection from the cube (acceptance at least pi/6), on a
// grid of 2^-20. Beyond,
// the first 2k coordinates of a uniform point of the sphere S^(2k+1) are
// uniform in the 2k-ball; that sphere is a product of k+1 circles with
// radii squared uniform on the simplex (spacings of sorted uniforms) and
// each circle point the normalised point of a disc. An odd d takes its last
// coordinate z from the density (1 - z^2)^((d-1)/2) by rejection and scales
// an even-dimensional point by sqrt(1 - z^2).
void ball_point(sample_stream& r, int d, double* x);

}  // namespace quorbel::mayer
