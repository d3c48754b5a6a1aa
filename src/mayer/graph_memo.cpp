// Slot choice and replacement of the memo of graph facts.
#include "mayer/graph_memo.hpp"

namespace quorbel::mayer {

std::size_t graph_memo::index(const graph_key& k) const {
    // A multiplicative mix of both words (the constants of splitmix64); the
    // top bits are the best mixed.
    std::uint64_t h = (k.low ^ (k.high * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return static_cast<std::size_t>(h >> (64 - bits_));
}

const graph_facts* graph_memo::find(const graph_key& k) const {
    if (slots_.empty()) return nullptr;
    const slot& s = slots_[index(k)];
    return s.key == k ? &s.facts : nullptr;
}

const graph_facts& graph_memo::store(const graph_key& k, const graph_facts& f) {
    if (slots_.empty()) slots_.resize(std::size_t{1} << bits_);
    slot& s = slots_[index(k)];
    s.key = k;
    s.facts = f;
    return s.facts;
}

}  // namespace quorbel::mayer
