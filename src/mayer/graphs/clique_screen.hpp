// The separating-clique screen of the biconnected sum, for wide graphs: a
// clique of two points or more, and at most n - 2, whose removal
// disconnects the graph makes S = 0 (the subgraphs pair off with opposite
// signs, as at a separating bond; the same screen as at 32 bits).
#pragma once

#include "mayer/graphs/wide_graph.hpp"

namespace quorbel::mayer::graphs {

template <class M>
bool has_clique_separator(const wide_graph<M>& g);

}  // namespace quorbel::mayer::graphs
