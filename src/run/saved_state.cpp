/*
 * Turns a checkpoint into a small summary, then renders that summary as a sentence or as JSON. The
 * verdict on whether the run finished is settled once, in saved_state_of, and both renderings only
 * read it, so they cannot disagree.
 */
#include "run/saved_state.hpp"

#include <cstdio>

namespace quorbel::run {

saved_state saved_state_of(const checkpoint& c, std::int64_t done, double relative_error) {
    saved_state s;
    s.done = done;
    s.asked = c.samples_asked;
    s.target = c.target;
    // Both conditions count: a run without a target keeps its count however large it is.
    s.unbounded = c.target > 0.0 && c.samples_asked >= unbounded_samples;
    s.relative_error = relative_error;
    if (s.target_met() || done >= c.samples_asked) {
        s.finished = finished_state::yes;
    } else if (s.unbounded) {
        // Without a count only the target ends the run.
        s.finished = finished_state::no;
    }
    // With 900 done of 1000 and no target met, neither branch applies and finished keeps its
    // default, unknown.
    return s;
}

std::string saved_state_line(const saved_state& s, const char* what) {
    std::string line = "Saved run: " + std::to_string(s.done);
    if (!s.unbounded) line += " of " + std::to_string(s.asked);
    line += std::string(" ") + what;
    char clause[96];
    if (s.target > 0.0) {
        // Both formats take the same two doubles in the same order, so one argument list serves
        // either.
        std::snprintf(
            clause, sizeof clause,
            s.target_met() ? ", its target %g met (%.4g)" : ", short of the target %g (now %.4g)",
            s.target, s.relative_error);
        line += clause;
    }
    switch (s.finished) {
        case finished_state::yes:
            return line + ": finished.\n";
        case finished_state::no:
            return line + ": not finished.\n";
        case finished_state::unknown:
            break;
    }
    return line +
           ": stopped short of its count, or reached it and kept all but its last unit, for a "
           "larger -N to extend.\n";
}

nlohmann::ordered_json exact_count(std::int64_t n) {
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    // 9007199254740992 stays a number; 9007199254740993 becomes a string, since a double cannot
    // hold it.
    if (n > exact || n < -exact) return std::to_string(n);
    return n;
}

nlohmann::ordered_json saved_state_json(const saved_state& s) {
    nlohmann::ordered_json j;
    j["samples_done"] = exact_count(s.done);
    // A default-constructed ordered_json is null, so the key is present even without a value.
    j["samples_asked"] = s.unbounded ? nlohmann::ordered_json() : exact_count(s.asked);
    j["finished"] = s.finished == finished_state::unknown
                        ? nlohmann::ordered_json()
                        : nlohmann::ordered_json(s.finished == finished_state::yes);
    j["target_met"] =
        s.target > 0.0 ? nlohmann::ordered_json(s.target_met()) : nlohmann::ordered_json();
    j["relative_error"] = s.relative_error;
    return j;
}

}  // namespace quorbel::run
