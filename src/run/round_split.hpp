// How a round of a job splits its units between the ranks: a round holds
// `share` units a rank, cut into pieces in unit order, and a rank that is
// done with one piece claims the next unclaimed, so that a rank slowed by
// its machine runs fewer pieces instead of holding the others up. A split
// never changes a result, only which rank computes what, so rank 0 alone
// sizes the next round from the last and every rank takes its size. A
// round's exchanges take some milliseconds on a busy machine, so a round
// aims at two seconds of work; the last takes what the run still needs, a
// little over an even part of it a rank, so that no rank waits idle at the
// end.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quorbel::run {

// The wall time a round aims at.
inline constexpr std::chrono::milliseconds round_goal{2000};

// What rank 0 saw of the round just played.
struct round_pace {
    double seconds = 0;      // the whole round
    double units_left = -1;  // the units the run still needs, or −1: unknown
};

// The next round's share of each of `ranks` ranks, at least `least` units.
inline std::uint64_t next_share(std::uint64_t share, const round_pace& pace, std::uint64_t ranks,
                                std::uint64_t least) {
    const double goal = std::chrono::duration<double>(round_goal).count();
    double next = static_cast<double>(share);
    next *= pace.seconds > 0.0 ? std::min(goal / pace.seconds, 8.0) : 8.0;
    if (pace.units_left >= 0.0) {
        next = std::min(next, pace.units_left * 1.02 / static_cast<double>(ranks) + 1.0);
    }
    return std::max(least, static_cast<std::uint64_t>(next));
}

// The pieces of a round: `count` of them over `units` units from unit
// `first`, as even as the units allow.
struct round_pieces {
    std::uint64_t first = 0;
    std::uint64_t units = 0;
    std::uint64_t count = 1;

    // Where piece i starts (piece `count` is the round's end).
    std::uint64_t start(std::uint64_t i) const {
        return first + units / count * i + std::min(i, units % count);
    }
};

// At most this many pieces a rank: a slow rank then keeps the others
// waiting at most about a sixteenth of a round.
inline constexpr std::uint64_t pieces_a_rank = 16;

// The pieces of a round of `share` units a rank from unit `first`: each
// piece keeps every thread of the widest rank (`least` threads) busy with a
// few units, so a piece's tail leaves few threads idle.
inline round_pieces cut_round(std::uint64_t first, std::uint64_t share, std::uint64_t ranks,
                              std::uint64_t least) {
    const std::uint64_t a_rank = std::clamp<std::uint64_t>(share / (4 * least), 1, pieces_a_rank);
    return {first, share * ranks, a_rank * ranks};
}

}  // namespace quorbel::run
