// What a person watching a run sees besides its output, whoever drives it:
// the status line on a terminal and, in a verbose run with a target, a line
// now and then with the estimate and the time left. Only informs: nothing of
// the run's output depends on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "run/context.hpp"
#include "run/estimate.hpp"
#include "run/run_policy.hpp"
#include "run/status_line.hpp"

namespace quorbel::run {

// What a person counts of a run: the samples done and those asked (0 where
// no count bounds the run, as with a target).
struct shown_count {
    std::int64_t done = 0;
    std::int64_t asked = 0;
};

// A method whose units stand for samples that a person would not count as
// they are (a table's for the configurations of all its entries) counts
// them itself.
template <class M>
concept counting_for_people = requires(const M& m, const position<M>& p) {
    { m.shown_count(p) } -> std::same_as<shown_count>;
};

// The count a person is shown of a run at p with its target.
template <driven_method M>
shown_count shown_count_of(const M& method, const position<M>& p, double target) {
    if constexpr (counting_for_people<M>) {
        return method.shown_count(p);
    } else {
        return {method.samples_through(p.through), target > 0.0 ? 0 : method.samples()};
    }
}

// Where a person watching sees a run: the status line, if it is due, and in a
// verbose run with a target a line on standard output at most once a minute
// and at least every tenth of the time left (within an hour): samples so far,
// the estimate and the time left, from the running error. done_at_start:
// the shown count where this process began; next_line: the seconds into the
// run of the next such line. Only informs.
template <driven_method M>
void watch_run(const M& method, const position<M>& p, double t, std::int64_t done_at_start,
               double target, status_line* status, context& ctx, double& next_line) {
    const bool draw = status != nullptr && status->due(t);
    const bool line = ctx.verbose && target > 0.0 && t >= next_line;
    if (!draw && !line) return;
    const shown_count count = shown_count_of(method, p, target);
    const std::int64_t done = count.done;
    std::string estimate;
    if constexpr (estimating_method<M>) estimate = estimate_text(method.estimate(p));
    double left = -1;
    if (target > 0.0 && count.asked == 0 && t > 0 && done > done_at_start) {
        const double rate = static_cast<double>(done - done_at_start) / t;
        left = seconds_to_target(done, method.relative_error(p), target, rate);
    }
    if (draw) {
        status->update_text(format_status(done, count.asked, t, done_at_start, estimate, left), t);
    }
    if (line) {
        // The status line, on the same terminal, gives way to the line.
        if (status != nullptr) status->clear();
        std::fprintf(ctx.out, "%lld samples: %s, %s left\n", static_cast<long long>(done),
                     estimate.c_str(), left >= 0 ? duration_text(left).c_str() : "--");
        std::fflush(ctx.out);
        next_line = t + std::clamp(left / 10, 60.0, 3600.0);
    }
}

// Whether a verbose run shows its status line in place of the percentages:
// where it asks to and both of its streams are a terminal. Piped or to a
// file, the percentages stay.
inline bool status_in_place_of_percentages(const drive_options& o, const context& ctx) {
    return o.status && o.status_over_percentages && ctx.verbose &&
           terminal_or_null(ctx.out) != nullptr && terminal_or_null(ctx.err) != nullptr;
}

// The status line for a run: on a terminal, and not while the progress
// percentages of a verbose run go to the same terminal, so that the two never
// share a line.
inline std::FILE* status_terminal(bool wanted, const context& ctx) {
    std::FILE* shown = wanted ? terminal_or_null(ctx.err) : nullptr;
    if (ctx.verbose && ctx.percentages && terminal_or_null(ctx.out) != nullptr) shown = nullptr;
    return shown;
}

}  // namespace quorbel::run
