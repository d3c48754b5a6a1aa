// Uniform directions in dimensions 1 to 128 from + - * / and sqrt alone.
#pragma once

#include "mayer/sample_stream.hpp"

namespace quorbel::mayer {

inline constexpr int max_sampling_dimension = 128;

// Writes a uniform unit vector of R^d to u[0..d). The sphere S^(2m-1) of an
// even 2m >= d is a product of m circles whose squared radii are the
// spacings of m - 1 sorted uniforms (uniform on the simplex), each circle's
// point a normalised point of the disc; the first d coordinates of a
// uniform point of that sphere are rotationally symmetric in R^d, and
// normalised they are the direction.
void sphere_direction(sample_stream& r, int d, double* u);

}  // namespace quorbel::mayer
