// Rings drawn point by point from the walk densities. Point p[i] of the
// cycle, n - i unit-ball steps before it closes on point 0 at the origin,
// has the density ∝ 1{|y - x| < 1} p_(n-i)(|y|) given point p[i - 1] = x;
// the product of these conditionals is the ring density ∏ f / R_n, so the
// way each conditional is drawn changes the configurations a seed gives,
// never what they estimate.
#pragma once

#include <array>

#include "mayer/overlap_graph.hpp"
#include "mayer/sample_stream.hpp"
#include "mayer/walk_density.hpp"

namespace quorbel::mayer {

// Writes points p[1..n-1] (x[v * d + c]) given point p[0] = 0 at the
// origin; `walks` holds the densities up to n - 1 steps in dimension d.
void ring_points(sample_stream& r, int n, int d, double* x, const std::array<int, max_order>& p,
                 const walk_densities& walks);

}  // namespace quorbel::mayer
