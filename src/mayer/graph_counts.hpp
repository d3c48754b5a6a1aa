// Exact counts of the spanning structures of an overlap graph that the
// reference densities are made of: spanning trees, Hamiltonian paths and
// Hamiltonian cycles (all undirected, on labelled vertices).
#pragma once

#include <cstdint>
#include <vector>

#include "mayer/overlap_graph.hpp"

namespace quorbel::mayer {

// The number of spanning trees by the matrix-tree theorem: the determinant of
// the Laplacian with row and column 0 struck out, by fraction-free (Bareiss)
// elimination in 128-bit integers, so every step is exact. At 16 points the
// largest minor is below 15.5^15 and the products below 2^120.
std::uint64_t spanning_trees(const graph& g);

// Table of (subset, end vertex) path counts, kept between graphs.
struct path_scratch {
    std::vector<std::uint64_t> ways;
    std::vector<vmask> ends;  // a mask's points where a counted path ends
};

// Hamiltonian paths by dynamic programming over subsets and end points, up
// to half the points, the two halves of each path then joined at a bond.
// Two points joined by a bond make one path; one point makes none.
std::uint64_t hamiltonian_paths(const graph& g, path_scratch& s);

// Hamiltonian cycles, as two paths from point 0 that meet at the far side;
// fewer than three points make none.
std::uint64_t hamiltonian_cycles(const graph& g, path_scratch& s);

}  // namespace quorbel::mayer
