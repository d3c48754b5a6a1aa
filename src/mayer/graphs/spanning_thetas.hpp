// The spanning thetas of an overlap graph: two hubs joined by three paths
// that share no point but the hubs, each with a point of its own between
// them, and that together pass through every point. They are the
// 2-connected graphs that a ring with one ear makes, and the density of the
// theta reference counts them as the ring reference counts Hamiltonian
// cycles. A theta whose shortest path is a single bond is a Hamiltonian
// cycle with a chord, which rings already reach, so it is not counted.
#pragma once

#include <cstdint>

#include "mayer/graphs/wide_graph.hpp"
#include "run/unit_stop.hpp"

namespace quorbel::mayer::graphs {

struct theta_count {
    double thetas = 0.0;      // exact below 2^53
    bool complete = true;     // false: the budget or a stop ended the count
    std::uint64_t steps = 0;  // points placed by the search, the cost
};

// By a depth-first search for each pair of hubs u < v of three bonds or
// more: the paths from u to v in the order of their first points, one point
// a step, pruned where a point left has fewer than two bonds it can still
// use, where the hubs have too few bonds left for the paths to come, or
// where points left are cut off; a neighbour of the head that only the
// head can still enter through its second bond forces the next step. At
// most `budget` steps in all; `stop` (may be null) is polled every 4096.
template <class M>
theta_count spanning_theta_count(const wide_graph<M>& g, std::uint64_t budget,
                                 const run::unit_stop* stop);

}  // namespace quorbel::mayer::graphs
