// The integral of a bond product over the points of a 2-connected
// series-parallel graph, in three dimensions: the graph is reduced to one
// bond by merging parallel bonds (a product of radial functions) and
// removing points of two bonds (a radial convolution), as in the reduction
// of series-parallel networks (Duffin, J. Math. Anal. Appl. 10, 303 (1965)).
// Each radial function is kept on unit shells of r, where every function of
// the reduction is smooth, by its values at Chebyshev points; a convolution
// is integrated by Gauss-Legendre rules between the points where a factor
// has a kink, so the integrals are good to a few units of double rounding.
#pragma once

#include "mayer/overlap_graph.hpp"

namespace quorbel::mayer {

// ∫ Π_(a,b) 1{|x_a - x_b| < 1} dx_1 .. dx_(n-1), point 0 held at the origin,
// over the n-point graph g, in units of V^(n-1) with V the unit ball's
// volume. Throws std::invalid_argument unless g is 2-connected and
// series-parallel (has no K4 minor).
double series_parallel_integral(const graph& g);

// True when g reduces to one bond: 2-connected, with no K4 minor.
bool is_series_parallel(const graph& g);

}  // namespace quorbel::mayer
