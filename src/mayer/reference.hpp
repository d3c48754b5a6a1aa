// Drawing configurations from the three reference shapes. Point 0 sits at
// the origin; every other point is a uniform unit-ball step from its
// neighbour along a labelled spanning shape:
//   tree:  uniform over the n^(n-2) labelled trees (Pruefer codes), so the
//          density of a configuration is tau(H) / (n^(n-2) V^(n-1));
//   chain: uniform over the n!/2 Hamiltonian paths, density
//          hp(H) / ((n!/2) V^(n-1));
//   ring:  uniform over the (n-1)!/2 Hamiltonian cycles, density
//          hc(H) / (((n-1)!/2) R_n): with the walk densities, each point
//          drawn exactly given the one before; without them, the chain along
//          the cycle redrawn until its last point overlaps point 0.
#pragma once

#include <array>

#include "mayer/overlap_graph.hpp"
#include "mayer/sample_stream.hpp"
#include "mayer/walk_density.hpp"

namespace quorbel::mayer {

enum class shape { tree, chain, ring };

// Parent links of a tree drawn from a uniform Pruefer code, rooted at 0
// (parent[0] = -1), and the order in which its points can be placed.
struct rooted_tree {
    std::array<int, max_order> parent{};
    std::array<int, max_order> order{};
};
rooted_tree random_tree(sample_stream& r, int n);

// A uniformly random permutation of 0..n-1; with `fix_first`, of 1..n-1
// after a leading 0.
std::array<int, max_order> random_order(sample_stream& r, int n, bool fix_first);

// Writes the n points (x[v * d + c]) of one configuration of the shape; a
// ring uses `walks` (densities up to n - 1 steps) when it is not null.
void place(shape s, sample_stream& r, int n, int d, double* x,
           const walk_densities* walks = nullptr);

// The overlap graph: an edge where two points are closer than 1.
graph overlaps(int n, int d, const double* x);

}  // namespace quorbel::mayer
