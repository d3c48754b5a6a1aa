// Rank 0's reading of a round: the ranks' block reports read, and the blocks
// merged in rank order after the position before the round, exactly as their
// units would have merged in one process, asking the run policy whether the
// target is met and what the end of the run saves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "run/rank_messages.hpp"
#include "run/run_policy.hpp"
#include "run/runner.hpp"

namespace quorbel::run {

// The block reports read, the first rank that failed or sent a damaged one
// (or the one given, from the count pass), and the largest stop request
// among them.
template <ranked_method M>
struct blocks_read {
    std::vector<block_report<M>> blocks;
    int failed_rank = -1;
    std::int32_t stop = 0;
};

template <ranked_method M>
blocks_read<M> read_blocks(const rank_codec<M>& codec,
                           const std::vector<std::vector<std::uint8_t>>& sent, int failed_rank) {
    blocks_read<M> b;
    b.failed_rank = failed_rank;
    b.blocks.resize(sent.size());
    for (std::size_t q = 0; q < b.blocks.size(); ++q) {
        const bool read = codec.decode(sent[q], b.blocks[q]);
        if ((!read || b.blocks[q].failed) && b.failed_rank < 0) b.failed_rank = static_cast<int>(q);
        if (read) b.stop = std::max(b.stop, b.blocks[q].stop);
    }
    return b;
}

// The prefix before a block followed by a position within it.
template <class M>
position<M> joined(const position<M>& prefix, const position<M>& within) {
    position<M> p;
    p.units = within.units;
    p.through = within.through;
    p.total = prefix.total;
    p.total.merge(within.total);
    return p;
}

// Where the job has reached after the blocks, whether it ends there (at a
// target, at the end of its samples, or by a stop within a block), and what
// it then saves.
template <ranked_method M>
struct merged {
    verdict what = verdict::go;
    position<M> next;
    position<M> to_save;
};

template <ranked_method M>
merged<M> merge_blocks(const run_policy<M>& policy, const std::vector<block_report<M>>& blocks,
                       const position<M>& pos) {
    merged<M> m;
    m.next = pos;
    for (const block_report<M>& block : blocks) {
        const position<M> prefix = m.next;
        for (const position<M>& p : block.strides) {
            if (const position<M> whole = joined(prefix, p); policy.meets_target(whole)) {
                m.next = whole;
                m.to_save = whole;
                m.what = verdict::finished;
                return m;
            }
        }
        m.next = joined(prefix, block.reached);
        if (block.before_last) {
            m.to_save = policy.at_end(true, m.next, joined(prefix, *block.before_last));
            m.what = verdict::finished;
        } else if (block.stopped) {
            m.what = verdict::stopped;
        } else if (policy.meets_target(m.next)) {
            m.to_save = m.next;
            m.what = verdict::finished;
        }
        if (m.what != verdict::go) return m;
    }
    return m;
}

}  // namespace quorbel::run
