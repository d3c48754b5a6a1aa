// The value of every labelled overlap graph of a few points, found by its
// bonds alone: at six points the 2^15 graphs fit in half a megabyte, so one
// look-up in a table that stays in the processor's cache replaces the memo,
// its keys and its misses. The entries are pure functions of the graph and
// of the sampler's constants, so the table changes no result.
#pragma once

#include <cstdint>
#include <vector>

#include "mayer/overlap_graph.hpp"

namespace quorbel::mayer {

// The largest order with a table: 2^(n(n-1)/2) entries, 2^21 at seven points
// would take seconds to fill and 32 MB.
inline constexpr int labelled_table_order = 6;

// Bond (a, b), a > b, is bit a(a-1)/2 + b, as in the labelled key.
inline std::uint32_t bond_index(const graph& g) {
    std::uint32_t index = 0;
    int at = 0;
    for (int a = 1; a < g.n; ++a) {
        index |= (g.adj[static_cast<std::size_t>(a)] & (bit(a) - 1)) << at;
        at += a;
    }
    return index;
}

// The graph of n points whose bonds are the bits of `index`.
graph graph_of_bonds(int n, std::uint32_t index);

// What a configuration with the graph contributes: whether the graph is
// 2-connected, its S, and the configuration's value S / q times the prefactor.
struct labelled_value {
    double value = 0.0;
    std::int32_t s = 0;
    bool biconnected = false;
};

class labelled_table {
  public:
    labelled_table() = default;  // no table: every order above the last

    // The entry of each graph of n <= labelled_table_order points from
    // value_of(graph), called once a graph.
    template <class F>
    labelled_table(int n, F value_of) {
        const std::uint32_t count = std::uint32_t{1} << (n * (n - 1) / 2);
        entries_.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            entries_[i] = value_of(graph_of_bonds(n, i));
    }

    bool empty() const { return entries_.empty(); }
    const labelled_value& operator[](const graph& g) const { return entries_[bond_index(g)]; }

  private:
    std::vector<labelled_value> entries_;
};

}  // namespace quorbel::mayer
