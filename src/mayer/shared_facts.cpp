// Shards by a hash of the key that is independent of the slot a memo takes
// (which uses the top bits of another mix).
#include "mayer/shared_facts.hpp"

namespace quorbel::mayer {

// A table of graph facts split into shards, each with its own lock, memo and counters, so threads
// working on different shards do not wait for each other. Lookups and stores pick the shard from
// the key alone, so a stored key is sought where it was put. The totals visit the shards one after
// another.
shared_facts::shared_facts(int bits) : bits_(bits) {
    for (std::unique_ptr<shard>& s : shards_)
        s = std::make_unique<shard>(bits);
}

shared_facts::shard& shared_facts::shard_of(const graph_key& k) {
    // Multiplication carries low bits upward, so the shard index is taken from the product's top
    // bits.
    const std::uint64_t h = (k.low ^ (k.high >> 7) ^ k.high) * 0xD6E8FEB86659FD93ull;
    return *shards_[static_cast<std::size_t>(h >> (64 - shard_bits))];
}

bool shared_facts::find(const graph_key& k, graph_facts& out) {
    shard& s = shard_of(k);
    const std::lock_guard<std::mutex> hold(s.lock);
    ++s.lookups;
    const graph_facts* f = s.memo.find(k);
    if (f == nullptr) return false;
    // Copied under the lock, so no store to this shard can come between lookup and copy; on a
    // miss, out stays untouched.
    out = *f;
    ++s.hits;
    return true;
}

std::uint64_t shared_facts::lookups() const {
    std::uint64_t total = 0;
    for (const std::unique_ptr<shard>& s : shards_) {
        const std::lock_guard<std::mutex> hold(s->lock);
        total += s->lookups;
    }
    return total;
}

// Shards are locked in turn, so during concurrent finds this is no snapshot, and read after
// lookups() it can exceed that total.
std::uint64_t shared_facts::hits() const {
    std::uint64_t total = 0;
    for (const std::unique_ptr<shard>& s : shards_) {
        const std::lock_guard<std::mutex> hold(s->lock);
        total += s->hits;
    }
    return total;
}

void shared_facts::store(const graph_key& k, const graph_facts& f) {
    shard& s = shard_of(k);
    const std::lock_guard<std::mutex> hold(s.lock);
    s.memo.store(k, f);
}

std::size_t shared_facts::capacity_bytes() const {
    // With bits_ = 10, each shard counts 1024 slots.
    return shards_.size() * (std::size_t{1} << bits_) * graph_memo::slot_bytes;
}

}  // namespace quorbel::mayer
