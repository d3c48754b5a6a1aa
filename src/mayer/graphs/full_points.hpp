// Points bonded to every other point, and how they scale the biconnected sum.
//
// With v bonded to all n - 1 others, S(H) = (n - 2) S(H - v) for n >= 3. Take
// a spanning subgraph G' of H - v and add v with any set N of its bonds; the
// sum of (-1)^|N| over the N that make G 2-connected is what G' carries.
// G' must be connected (else v is a cut point), and for every u != v each
// component of G' - u must meet N. If G' has a cut point, this asks N to
// meet the inner part (all but its cut point) of each end block of G', and
// nothing of the points outside those parts, cut points among them: their
// free factor, a sum of (-1)^|X| over the subsets X of a nonempty set, is 0.
// If G' is 2-connected, N needs two points or more, and the sum of (-1)^|N|
// over those is (n - 1) - 1. So only 2-connected G' count, each with its own
// sign, times n - 2. This is the relation of Ree and Hoover (J. Chem. Phys.
// 40, 939 (1964)) for a point joined to all others, in the signed count of
// these sums; the tests check it against enumeration on every graph to seven
// points.
#pragma once

#include <cstdint>

#include "mayer/graphs/wide_graph.hpp"

namespace quorbel::mayer::graphs {

struct full_points_removed {
    int points = 0;   // of the graph before
    int removed = 0;  // full points taken away, one after another
};

// Removes full points of g while it has three points or more (the factor
// n - 2 of each is applied by `scale`); g is left as the rest.
template <class M>
full_points_removed remove_full_points(wide_graph<M>& g);

// S(g) from S(rest): the rest's sum times the factors, in that order, so
// that a sum of 0 is exact however many points were removed. False when the
// product leaves 64 bits (the factors are at least 1, so the partial
// products only grow).
bool scale(std::int64_t& sum, const full_points_removed& r);

}  // namespace quorbel::mayer::graphs
