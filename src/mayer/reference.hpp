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

// How the points of a drawn shape are linked: for a tree the parent of
// each point (point 0 the root), for a chain or ring the points in order
// along it.
using shape_links = std::array<int, max_order>;

// Writes the n points (x[v * d + c]) of one configuration of the shape and
// returns its links; a ring uses `walks` (densities up to n - 1 steps) when
// it is not null.
shape_links place(shape s, sample_stream& r, int n, int d, double* x,
                  const walk_densities* walks = nullptr);

// The steps of a placed shape: n - 1 for a tree or chain, n for a ring
// (the last one closing it), written to steps[k * d + c].
int steps_of(shape s, const shape_links& links, int n, int d, const double* x, double* steps);

// Another configuration of the shape from the same steps. A tree's steps go
// along a new uniform labelled tree, a chain's in a new uniform order, each
// with its sign flipped by a fair coin: they stay independent uniform points
// of the ball. A ring's steps go in a new uniform cyclic order, the first
// few of them (a uniform number from 1 to n - 1) reflected through the line
// of their sum (a half turn about it in 3D): the ring still closes, no norm changes, and the map
// keeps the measure, so the closed walk keeps its law. The choices never depend on the steps, so
// the new configuration has the law of a fresh draw of the shape. It is labelled along the new
// order, which changes no value: a value depends on the points and not on their labels.
void rearrange(shape s, const double* steps, sample_stream& r, int n, int d, double* x);

// The overlap graph: an edge where two points are closer than 1.
graph overlaps(int n, int d, const double* x);

}  // namespace quorbel::mayer
