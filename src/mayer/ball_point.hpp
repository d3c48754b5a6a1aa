// Uniform points in the unit d-ball from + - * / and sqrt alone, so that the
// same stream gives the same point on every build.
#pragma once

#include <cstdint>

#include "mayer/sample_stream.hpp"

namespace quorbel::mayer {

inline constexpr int max_dimension = 16;

// Writes a uniform point of the open unit ball of dimension d to x[0..d).
// Up to d = 3, rejection on the midpoints of a grid of 2^-20: in d = 1
// from the segment; in d = 2 from the cells of side 1/64 that reach into
// the disc (acceptance 0.98 against pi/4 from the square); in d = 3 from the
// cells of side 1/8 that reach into the ball (0.786 against pi/6). Beyond,
// the first 2k coordinates of a uniform point of the sphere S^(2k+1) are
// uniform in the 2k-ball; that sphere is a product of k+1 circles with
// radii squared uniform on the simplex (spacings of sorted uniforms) and
// each circle point the normalised point of a disc (drawn from cells, as
// in d = 2, on a grid of 2^-29). An odd d takes its last coordinate z from
// the density (1 - z^2)^((d-1)/2) by rejection (from the cells under the
// curve up to d = 11, from the square beyond) and scales an
// even-dimensional point by sqrt(1 - z^2).
void ball_point(sample_stream& r, int d, double* x);

// One attempt of the draw in d = 3 from a 64-bit output: bits 0-9 choose a
// slot of a cell of the positive octant (three slots a cell, slot 0 none),
// bits 10-12 the signs, and three fields of 17 bits from bit 13 on the grid
// point within the cell. Writes the point and returns true when it lies in
// the ball; over all outputs, each grid point of the ball is written by the
// same number of them, so the accepted points are uniform on the grid.
bool ball_point_3_attempt(std::uint64_t word, double* x);

// The same in d = 2: bits 0-31 choose one of the 3276 cells of side 1/64 of
// the positive quadrant by Lemire's multiply-and-reject (ACM TOMACS 29, 3
// (2019)), bits 32-33 the signs, and two fields of 14 bits from bit 34 the
// grid point within it.
bool ball_point_2_attempt(std::uint64_t word, double* x);

// A point of the disc whose direction is a circle's point beyond three
// dimensions, from one output: bits 0-15 choose one of the same 3276 cells
// by Lemire's multiply (2^16 = 20 * 3276 + 16, so 16 of the 2^16 products
// are rejected), bits 16-17 the signs, and two fields of 23 bits from bit 18
// the midpoint of a grid of 2^-29 within the cell. Writes (a, b) and
// q = a^2 + b^2, and returns true when the point lies in the disc.
bool disc_point_attempt(std::uint64_t word, double& a, double& b, double& q);

// The last coordinate z of an odd d = 2 half + 1 from 5 to 11, with the
// density (1 - z^2)^half, one attempt from an output: bits 0-15 choose by
// Lemire's multiply one of the cells of side 1/64 of (|z|, level) that reach
// under the curve, bit 16 the sign, 25 bits from bit 17 |z| within the cell
// (a grid of 2^-31) and 22 bits from bit 42 the level (a grid of 2^-28, whose
// bias on the acceptance is below 2^-29). Writes z, h = 1 - z^2 and
// p = h^half; true when the level lies under p.
inline constexpr int max_level_half = 5;
bool last_coordinate_attempt(std::uint64_t word, int half, double& z, double& h, double& p);
// Whether cell (i, j) of (|z|, level), each 0..63, is one of those drawn.
bool level_cell(int half, int i, int j);

}  // namespace quorbel::mayer
