// Graph facts by canonical label shared by the threads of a run, for the
// orders where graphs repeat across threads but not within reach of one
// thread's memo soon enough: 64 shards, each a lock and a direct-mapped memo,
// so memory is bounded (64 x 2^bits slots of 56 bytes) and threads rarely
// wait on each other. The facts are pure functions of the graph, so what
// the table holds, drops or shares changes no result.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "mayer/graph_memo.hpp"

namespace quorbel::mayer {

// The order from which runs share a table.
inline constexpr int shared_from = 9;

class shared_facts {
  public:
    explicit shared_facts(int bits = 12);
    shared_facts(const shared_facts&) = delete;
    shared_facts& operator=(const shared_facts&) = delete;

    // Copies the facts stored under k into out; false when there are none.
    bool find(const graph_key& k, graph_facts& out);
    void store(const graph_key& k, const graph_facts& f);

    // Look-ups and hits so far, counted per shard under the shard's lock
    // (which a look-up holds anyway), so counting adds no contention.
    std::uint64_t lookups() const;
    std::uint64_t hits() const;
    // The bytes its slots take once every shard holds a graph.
    std::size_t capacity_bytes() const;

  private:
    static constexpr int shard_bits = 6;
    struct shard {
        mutable std::mutex lock;
        graph_memo memo;
        std::uint64_t lookups = 0;
        std::uint64_t hits = 0;
        explicit shard(int bits) : memo(bits) {}
    };
    shard& shard_of(const graph_key& k);

    int bits_;
    std::array<std::unique_ptr<shard>, std::size_t{1} << shard_bits> shards_;
};

}  // namespace quorbel::mayer
