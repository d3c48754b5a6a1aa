// A bounded per-thread memo of what a configuration's value needs from its
// overlap graph: whether it is 2-connected, S, and the spanning tree,
// Hamiltonian path and Hamiltonian cycle counts. These are pure functions of
// the graph, so a memo changes no result, whatever it holds or drops.
#pragma once

#include <cstdint>
#include <vector>

#include "mayer/graph_key.hpp"

namespace quorbel::mayer {

struct graph_facts {
    bool biconnected = false;
    std::int64_t s = 0;
    // Counted only where S != 0, as only there the value needs them.
    std::uint64_t trees = 0;
    std::uint64_t paths = 0;
    std::uint64_t cycles = 0;
};

// Direct-mapped: a key has one slot, and a new graph there evicts the old,
// so the memory is fixed at 2^bits slots (56 bytes each).
class graph_memo {
  public:
    explicit graph_memo(int bits) : bits_(bits) {}

    // Holds 2^bits slots from now on; a change forgets every graph stored.
    void resize(int bits) {
        if (bits == bits_) return;
        bits_ = bits;
        slots_ = {};
    }

    // The facts stored under k, or null.
    const graph_facts* find(const graph_key& k) const;
    // Asks for k's slot to be brought into the cache, ahead of its find.
    void prefetch(const graph_key& k) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[index(k)]);
    }
    // Stores f under k, evicting the slot's graph, and returns the stored copy.
    const graph_facts& store(const graph_key& k, const graph_facts& f);

  private:
    struct slot {
        graph_key key;  // all zero while unused: a real key carries its order
        graph_facts facts;
    };

  public:
    static constexpr std::size_t slot_bytes = sizeof(slot);

  private:
    std::size_t index(const graph_key& k) const;

    int bits_;
    std::vector<slot> slots_;  // allocated by the first store
};

}  // namespace quorbel::mayer
