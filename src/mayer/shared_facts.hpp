// Graph facts by canonical label shared by the threads of a run, for the
// orders where graphs repeat across threads but not within reach of one
// thread's memo soon enough: 64 shards, each a lock and a direct-mapped memo,
// so memory is bounded (64 x 2^bits slots of 56 bytes) and threads rarely
// wait on each other. The facts are pure functions of the graph, so what
// the table holds, drops or shares changes no result.
#pragma once

#include <array>
#include <atomic>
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

    std::uint64_t lookups() const { return lookups_.load(std::memory_order_relaxed); }
    std::uint64_t hits() const { return hits_.load(std::memory_order_relaxed); }
    // The bytes its slots take once every shard holds a graph.
    std::size_t capacity_bytes() const;

  private:
    static constexpr int shard_bits = 6;
    struct shard {
        std::mutex lock;
        graph_memo memo;
        explicit shard(int bits) : memo(bits) {}
    };
    shard& shard_of(const graph_key& k);

    int bits_;
    std::array<std::unique_ptr<shard>, std::size_t{1} << shard_bits> shards_;
    std::atomic<std::uint64_t> lookups_{0};
    std::atomic<std::uint64_t> hits_{0};
};

}  // namespace quorbel::mayer
