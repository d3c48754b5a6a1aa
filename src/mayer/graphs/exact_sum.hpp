// The biconnected sum S(H) of an overlap graph of up to 128 points, exactly,
// by whichever way is cheapest for that graph: the screens (not 2-connected,
// a separating clique: 0), the full points (each a factor n - 2), then the
// enumeration of 2-connected spanning subgraphs over the graph's chains
// when few bonds are left to decide, or Wheatley's recursion at 32 bits
// for a dense graph of 16 points or fewer.
#pragma once

#include <cstdint>

#include "mayer/biconnected_sum.hpp"
#include "mayer/graphs/wide_graph.hpp"
#include "run/unit_stop.hpp"

namespace quorbel::mayer::graphs {

enum class sum_status {
    exact,    // value is S(H)
    stopped,  // a stop came before the sum was done; value means nothing
    beyond,   // no way here gives S(H) exactly (too many bonds to decide,
              // or |S| beyond 64 bits); value means nothing
};

enum class sum_way {
    screen,       // 0 or +-1 without a sum: not 2-connected, a separating clique, a ring
    enumeration,  // the 2-connected subgraphs of the kernel of chains, one by one
    recursion,    // Wheatley's recursion (with the 32-bit reductions)
};

struct exact_sum_result {
    std::int64_t value = 0;
    sum_status status = sum_status::exact;
    sum_way way = sum_way::screen;
    std::uint64_t branches = 0;  // kernels the enumeration visited
};

// Where the ways divide, by the bonds left to decide in the kernel of
// chains. At 16 points or fewer the recursion (with the 32-bit reductions)
// takes graphs with more than `enumerate_to` of them: on the graphs that
// reach it in runs at 12 to 16 points, the enumeration is faster to about
// eight such bonds and slower from nine to twelve, and on rings with a few
// chords up to ten times faster. Above 16 points, the enumeration takes
// graphs with at most `enumerate_most` (with 62 or fewer its sum fits 64
// bits), after the clique screen for more than `screen_above`. It splits
// kernels at separating pairs from `split_from` bonds to decide.
struct sum_choice {
    int enumerate_to = 8;
    int enumerate_most = 62;
    int screen_above = 16;
    int split_from = 8;
};

// S(g) exactly, or a status that says why not. `stop` (may be null) is
// polled while the enumeration runs; the recursion at 16 points or fewer
// is not polled (K16 less a perfect matching, dense and without a full
// point, takes 0.05 s).
template <class M>
exact_sum_result exact_sum(const wide_graph<M>& g, sum_scratch& s, const run::unit_stop* stop,
                           const sum_choice& choice = {});

}  // namespace quorbel::mayer::graphs
