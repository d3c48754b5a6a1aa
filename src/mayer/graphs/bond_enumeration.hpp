// The biconnected sum of a sparse overlap graph by enumeration of its
// 2-connected spanning subgraphs, bond by bond: each bond is kept or
// removed, and a branch ends where 2-connectivity is lost.
//
// A point of degree 2 keeps both its bonds in every 2-connected spanning
// subgraph, so each chain of such points between two branch points (degree
// 3 or more) is kept whole, and the graph is enumerated as its kernel: the
// branch points, the kept chains between them (only their number of bonds,
// for the sign, and whether two run side by side, are remembered), and the
// bonds still to decide, those joining two branch points directly. A
// subgraph of three points or more is 2-connected exactly when its kernel
// is (two kernel points: when two chains join them), so the subgraphs
// enumerated are those of H. Removing a bond may leave a branch point with
// two chains; they join into one, so a ring with a few chords costs the
// number of its 2-connected spanning subgraphs of the chords alone: 1 for
// a bare ring, whose sum is (-1)^n.
//
// Two exact screens end a branch with 0: a bond still to decide whose ends
// separate the kernel (adding or removing it pairs the subgraphs with
// opposite signs, each side keeping a path between its ends), of which a
// bond beside a kept chain is the commonest case. A kernel that a pair of
// points separates otherwise is a product over its sides, each enumerated
// alone: chords in separate stretches of a ring multiply their counts
// instead of compounding them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mayer/graphs/wide_graph.hpp"
#include "run/unit_stop.hpp"

namespace quorbel::mayer::graphs {

// The kernel of a 2-connected graph of three points or more, its points
// numbered by the mask type K.
template <class K>
struct chain_kernel {
    static constexpr auto cap = static_cast<std::size_t>(width<K>);
    K alive = 0;                 // the branch points not yet joined away
    int points = 0;              // how many
    wide_graph<K> bonds;         // pairs joined by a kept chain or a bond to decide
    std::array<K, cap> loose{};  // pairs joined by a bond still to decide
    std::array<K, cap> kept{};   // pairs joined by a kept chain
    std::array<K, cap> twice{};  // pairs joined by two kept chains or more
    int parity = 0;              // of the bonds of H in kept chains
    bool ring = false;           // no branch point: H is its ring, S = (-1)^parity
};

// The number of branch points of g (points of degree 3 or more).
template <class M>
int branch_points(const wide_graph<M>& g);

// The bonds the kernel of g leaves to decide, those between two branch
// points, counted without building it.
template <class M>
int loose_bonds_of(const wide_graph<M>& g);

// The kernel of g (2-connected, n >= 3) with at most width<K> branch points.
template <class K, class M>
chain_kernel<K> kernel_of(const wide_graph<M>& g);

// The bonds still to decide: the enumeration visits at most 2^loose_bonds
// subgraphs, so with at most 62 the sum fits an int64_t.
template <class K>
int loose_bonds(const chain_kernel<K>& k);

struct enumerated {
    std::int64_t value = 0;
    bool stopped = false;        // a stop came first: value means nothing
    std::uint64_t branches = 0;  // kernels visited, the cost
};

// S(H) from its kernel, polling the stop request (may be null) every 1024
// kernels visited. A kernel with at least `split_from` bonds to decide is
// split at a pair of points that separates it, if it has one.
template <class K>
enumerated enumerate_sum(const chain_kernel<K>& k, const run::unit_stop* stop, int split_from = 8);

}  // namespace quorbel::mayer::graphs
