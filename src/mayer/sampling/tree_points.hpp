// Configurations of up to 128 points along a uniform labelled tree: the tree
// from a uniform Pruefer code, point 0 at the origin, and every other point
// a uniform unit-ball step from its parent. The density of a configuration
// is tau(H) / (n^(n-2) V^(n-1)), tau(H) the spanning trees of its overlap
// graph.
#pragma once

#include "mayer/sample_stream.hpp"

namespace quorbel::mayer {

inline constexpr int max_tree_points = 128;

// Writes the n points (x[v * d + c]) of one configuration; 1 <= n <= 128.
void tree_points(sample_stream& r, int n, int d, double* x);

}  // namespace quorbel::mayer
