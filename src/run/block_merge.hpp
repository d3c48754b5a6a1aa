// Rank 0's reading of a round: the ranks' block reports read, their pieces
// put back in unit order, and merged after the position before the round,
// exactly as their units would have merged in one process, asking the run
// policy whether the target is met and what the end of the run saves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "run/rank_messages.hpp"
#include "run/round_split.hpp"
#include "run/run_policy.hpp"
#include "run/runner.hpp"

namespace quorbel::run {

// The round's pieces in unit order (none where no rank ran one), the first
// rank that failed or sent a damaged report (or the one given, from the
// count pass), and the largest stop request among them.
template <ranked_method M>
struct blocks_read {
    std::vector<std::optional<piece_report<M>>> pieces;
    int failed_rank = -1;
    std::int32_t stop = 0;
};

// Whether a piece report stays within its piece: it reached no further
// than the piece's end, and its positions run in order within it.
template <class M>
bool within(const round_pieces& cut, const piece_report<M>& p) {
    const std::uint64_t from = cut.start(p.index);
    const std::uint64_t to = cut.start(p.index + 1);
    std::uint64_t at = from;
    for (const position<M>& s : p.strides) {
        if (s.units < at || s.units > to) return false;
        at = s.units;
    }
    const auto inside = [&](const position<M>& q) { return q.units >= from && q.units <= to; };
    return inside(p.reached) && p.reached.units >= at && (!p.before_last || inside(*p.before_last));
}

// A report is damaged when it cannot be read, names a piece the round does
// not have, or one another report has too, or reaches outside its piece.
template <ranked_method M>
blocks_read<M> read_blocks(const rank_codec<M>& codec,
                           const std::vector<std::vector<std::uint8_t>>& sent, int failed_rank,
                           const round_pieces& cut) {
    blocks_read<M> b;
    b.failed_rank = failed_rank;
    b.pieces.resize(static_cast<std::size_t>(cut.count));
    for (std::size_t q = 0; q < sent.size(); ++q) {
        block_report<M> block;
        const bool read = codec.decode(sent[q], block);
        if (read) b.stop = std::max(b.stop, block.stop);
        bool sound = read && !block.failed;
        for (piece_report<M>& p : block.pieces) {
            if (!sound) break;
            if (p.index >= cut.count || b.pieces[static_cast<std::size_t>(p.index)] ||
                !within(cut, p)) {
                sound = false;
            } else {
                b.pieces[static_cast<std::size_t>(p.index)] = std::move(p);
            }
        }
        if (!sound && b.failed_rank < 0) b.failed_rank = static_cast<int>(q);
    }
    return b;
}

// The prefix before a piece followed by a position within it.
template <class M>
position<M> joined(const position<M>& prefix, const position<M>& within) {
    position<M> p;
    p.units = within.units;
    p.through = within.through;
    p.total = prefix.total;
    p.total.merge(within.total);
    return p;
}

// Where the job has reached after the pieces, whether it ends there (at a
// target, at the end of its samples, or by a stop), and what it then saves.
// A piece no rank ran follows a stop: the ranks stop claiming once one
// stops. `gap` says one was found without a stop.
template <ranked_method M>
struct merged {
    verdict what = verdict::go;
    position<M> next;
    position<M> to_save;
    bool gap = false;
};

template <ranked_method M>
merged<M> merge_blocks(const run_policy<M>& policy, const blocks_read<M>& b,
                       const position<M>& pos) {
    merged<M> m;
    m.next = pos;
    for (const std::optional<piece_report<M>>& piece : b.pieces) {
        if (!piece) {
            m.what = verdict::stopped;
            m.gap = b.stop == 0;
            return m;
        }
        const position<M> prefix = m.next;
        for (const position<M>& p : piece->strides) {
            if (const position<M> whole = joined(prefix, p); policy.meets_target(whole)) {
                m.next = whole;
                m.to_save = whole;
                m.what = verdict::finished;
                return m;
            }
        }
        m.next = joined(prefix, piece->reached);
        if (piece->before_last) {
            m.to_save = policy.at_end(true, m.next, joined(prefix, *piece->before_last));
            m.what = verdict::finished;
        } else if (piece->stopped) {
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
