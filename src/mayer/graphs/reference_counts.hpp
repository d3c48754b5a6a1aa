// The counts behind the reference density of a configuration of more than
// 16 points: its overlap graph's spanning trees and Hamiltonian cycles. At
// these orders the counts leave 64 bits (tau(K_128) = 128^126), so they are
// doubles; both are computed in a fixed order from the bonds as labelled,
// so the same labelled graph gives the same bits on every build. A memo of
// them must key them by the labelled graph: a relabelling may differ in the
// last bits.
#pragma once

#include <cstdint>
#include <vector>

#include "mayer/graphs/wide_graph.hpp"
#include "run/unit_stop.hpp"

namespace quorbel::mayer::graphs {

// Bond weights of the reduced graph, kept between graphs so that no
// configuration allocates.
struct tree_scratch {
    std::vector<double> weight;  // n x n
    std::vector<double> minor;   // the kernel's Laplacian minor
};

// The number of spanning trees, by the matrix-tree theorem on a reduced
// graph: a point of one bond (weight x) multiplies the count by x and goes;
// a point of two bonds (x to a, y to b) multiplies it by x + y and goes,
// leaving a bond ab of weight xy / (x + y) beside any there was (the series
// rule of weighted spanning trees, which is Gaussian elimination of that
// point's row of the Laplacian). What is left, whose points all have three
// bonds or more (a handful for a ring with a few chords), is the
// determinant of its Laplacian with one point struck out, by elimination
// without pivoting (the minor of a connected graph is positive definite).
// Relative error about 1e-13; 0 for a graph that is not connected.
template <class M>
double spanning_tree_count(const wide_graph<M>& g, tree_scratch& s);

struct cycle_count {
    double cycles = 0.0;      // undirected Hamiltonian cycles, exact below 2^53
    bool complete = true;     // false: the budget or a stop ended the count
    std::uint64_t steps = 0;  // points placed by the search, the cost
};

// The number of Hamiltonian cycles by a depth-first search from point 0 that
// places one point a step and prunes where the rest cannot close: a point
// left with fewer than two bonds it can still use, or points cut off from
// the path's ends. A point of the path's head that only the head can still
// enter through its second bond forces the next step, so a ring with c
// chords costs about its 2^c ways round rather than its points, and the
// whole check of the rest is made only where the search branches. At most
// `budget` steps; `stop` (may be null) is polled every 4096.
template <class M>
cycle_count hamiltonian_cycle_count(const wide_graph<M>& g, std::uint64_t budget,
                                    const run::unit_stop* stop);

}  // namespace quorbel::mayer::graphs
