// The value of every labelled overlap graph of a few points, found by its
// bonds alone: at six points each of the 2^15 graphs has a byte naming one
// of the few distinct values (isomorphic graphs share theirs, and there are
// 56 biconnected graphs of six unlabelled points), 32 KB that stay in the
// first-level cache, so one look-up replaces the memo, its keys and its
// misses. The entries are pure functions of the graph and of the sampler's
// constants, so the table changes no result.
#pragma once

#include <cstdint>
#include <stdexcept>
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
// 2-connected, its S, and the configuration's value (S / q times the
// prefactor, less the control graphs' part), also as it is tallied.
struct labelled_value {
    double value = 0.0;
    std::int64_t units = 0;  // the value in the tallies' fixed point
    std::int32_t s = 0;
    bool biconnected = false;
    bool clipped = false;  // held at the fixed point's bound

    friend bool operator==(const labelled_value&, const labelled_value&) = default;
};

class labelled_table {
  public:
    labelled_table() = default;  // no table: every order above the last

    // The entry of each graph of n <= labelled_table_order points from
    // value_of(graph), called once a graph; throws std::length_error when
    // the values are too many to be named by a byte.
    template <class F>
    labelled_table(int n, F value_of) {
        const std::uint32_t count = std::uint32_t{1} << (n * (n - 1) / 2);
        names_.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            names_[i] = name_of(value_of(graph_of_bonds(n, i)));
    }

    bool empty() const { return names_.empty(); }
    const labelled_value& operator[](const graph& g) const {
        return values_[names_[bond_index(g)]];
    }
    // The distinct values, in the order first met.
    const std::vector<labelled_value>& values() const { return values_; }

  private:
    std::uint8_t name_of(const labelled_value& v) {
        for (std::size_t k = 0; k < values_.size(); ++k)
            if (values_[k] == v) return static_cast<std::uint8_t>(k);
        if (values_.size() == 256) throw std::length_error("more values than a byte names");
        values_.push_back(v);
        return static_cast<std::uint8_t>(values_.size() - 1);
    }

    std::vector<std::uint8_t> names_;  // by bond_index
    std::vector<labelled_value> values_;
};

}  // namespace quorbel::mayer
