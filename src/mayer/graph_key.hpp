// Keys of overlap graphs for the memo of their sums and counts: the labelled
// bonds packed into 128 bits, and the same packing of the canonical form from
// nauty (B. D. McKay and A. Piperno, J. Symbolic Comput. 60, 94 (2014)),
// shared by every relabelling of the graph.
#pragma once

#include <cstdint>

#include "mayer/overlap_graph.hpp"

namespace quorbel::mayer {

// Bond (a, b), a > b, is bit a(a-1)/2 + b; n(n-1)/2 <= 120 bits at 16 points,
// and the order sits in the top four bits, so graphs of different orders
// never share a key.
struct graph_key {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    friend bool operator==(const graph_key&, const graph_key&) = default;
};

graph_key labelled_key(const graph& g);

// The key of nauty's canonical relabelling of g: equal for isomorphic graphs
// only. The choice of canonical form is nauty's, but any fixed choice keys
// the memo correctly, as the sums and counts do not depend on labels.
graph_key canonical_key(const graph& g);

}  // namespace quorbel::mayer
