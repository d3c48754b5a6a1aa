// What a checkpoint read with -p holds, said plainly: the samples done of
// those asked, whether the run met its target, and whether it is finished.
// A run of a fixed count that finished saves all its units but the last
// (so that a larger count extends it), which a run stopped one unit short
// also saves: that case is said to be either, never guessed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "run/checkpoint_file.hpp"

namespace quorbel::run {

enum class finished_state { yes, no, unknown };

struct saved_state {
    std::int64_t done = 0;
    std::int64_t asked = 0;     // meaningless when unbounded
    bool unbounded = false;     // a run of a target, with no count
    double target = 0.0;        // 0: none
    double relative_error = 0;  // of the estimate the checkpoint holds
    finished_state finished = finished_state::unknown;

    bool target_met() const { return target > 0.0 && relative_error <= target; }
};

// The samples a run of a target asks for when no count is given: the limit.
inline constexpr std::int64_t unbounded_samples = (std::int64_t{1} << 62) - 1;

saved_state saved_state_of(const checkpoint& c, std::int64_t done, double relative_error);

// "Saved run: 2183168 configurations, short of the target 0.001 (now
// 0.0042): not finished.\n"; what names the samples.
std::string saved_state_line(const saved_state& s, const char* what);

// The document's "saved" object: samples done and asked (null when
// unbounded, a string beyond 2^53), finished (null when unknown), and the
// target met (null without a target).
nlohmann::ordered_json saved_state_json(const saved_state& s);

// A count as JSON: a number up to 2^53, which every reader holds exactly, a
// string of its digits beyond.
nlohmann::ordered_json exact_count(std::int64_t n);

}  // namespace quorbel::run
