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

// Where a person watching sees a run: the status line, if it is due, and in a
// verbose run with a target a line on standard output at most once a minute
// and at least every tenth of the time left (within an hour): samples so far,
// the estimate and the time left, from the running error. next_line: the
// seconds into the run of the next such line. Only informs.
template <driven_method M>
void watch_run(const M& method, const position<M>& p, double t, std::int64_t done_at_start,
               double target, status_line* status, context& ctx, double& next_line) {
    const bool draw = status != nullptr && status->due(t);
    const bool line = ctx.verbose && target > 0.0 && t >= next_line;
    if (!draw && !line) return;
    const std::int64_t done = method.samples_through(p.through);
    std::string estimate;
    if constexpr (estimating_method<M>) estimate = estimate_text(method.estimate(p));
    double left = -1;
    if (target > 0.0 && t > 0 && done > done_at_start) {
        const double rate = static_cast<double>(done - done_at_start) / t;
        left = seconds_to_target(done, method.relative_error(p), target, rate);
    }
    if (draw) {
        status->update_text(format_status(done, target > 0.0 ? 0 : method.samples(), t,
                                          done_at_start, estimate, left),
                            t);
    }
    if (line) {
        std::fprintf(ctx.out, "%lld samples: %s, %s left\n", static_cast<long long>(done),
                     estimate.c_str(), left >= 0 ? duration_text(left).c_str() : "--");
        std::fflush(ctx.out);
        next_line = t + std::clamp(left / 10, 60.0, 3600.0);
    }
}

// The status line for a run: on a terminal, and not while the progress
// percentages of a verbose run go to the same terminal, so that the two never
// share a line.
inline std::FILE* status_terminal(bool wanted, const context& ctx) {
    std::FILE* shown = wanted ? terminal_or_null(ctx.err) : nullptr;
    if (ctx.verbose && terminal_or_null(ctx.out) != nullptr) shown = nullptr;
    return shown;
}

}  // namespace quorbel::run
