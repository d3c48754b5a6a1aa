// The separating-clique screen of the biconnected sum, for wide graphs: a
// clique of two points or more, and at most n - 2, whose removal
// disconnects the graph makes S = 0 (the subgraphs pair off with opposite
// signs, as at a separating bond; the same screen as at 32 bits).
#pragma once

#include "mayer/graphs/wide_graph.hpp"

namespace quorbel::mayer::graphs {

// The cliques are tried in increasing order of their points, at most
// `budget` of them (a dense graph of many points has more cliques than any
// run could try): false then means none was found, not that none is there.
template <class M>
bool has_clique_separator(const wide_graph<M>& g, long budget = 1L << 16);

}  // namespace quorbel::mayer::graphs
