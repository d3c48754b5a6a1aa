// How a round of a job splits its units between the ranks: each rank runs a
// block of `share` units, rank q's the q-th after the round's first unit. A
// split never changes a result, only which rank computes what, so rank 0
// alone sizes the next round from the last and every rank takes its size.
// Every round waits for its slowest block, and its exchanges take some
// milliseconds on a busy machine, so a round aims at two seconds of work;
// the last takes what the run still needs, a little over an even part of it
// a rank, so that no rank waits idle at the end.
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

}  // namespace quorbel::run
