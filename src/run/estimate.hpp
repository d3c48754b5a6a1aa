// A run's estimate so far, for the person watching it: B_n / b2^(n−1) and one
// standard error of it, as the status line, the verbose lines of a run with a
// target and the message of a stopped run show it. Only informs: a method
// that cannot say gives nothing, and nothing of the result depends on it.
#pragma once

#include <concepts>
#include <cstdio>
#include <string>

#include "run/concise.hpp"
#include "run/result.hpp"
#include "run/runner.hpp"

namespace quorbel::run {

struct running_estimate {
    int order = 0;
    double value = 0.0;  // units of b2^(n−1)
    double error = 0.0;  // one standard error, same units
};

template <class M>
concept estimating_method = unit_method<M> && requires(const M& m, const position<M>& p) {
    { m.estimate(p) } -> std::same_as<running_estimate>;
};

// "B8/b2^7 = 0.004175(25)".
inline std::string estimate_text(const running_estimate& e) {
    char head[32];
    std::snprintf(head, sizeof head, "B%d/b2^%d = ", e.order, e.order - 1);
    return head + concise(e.value, e.error);
}

// The line of a stopped run on err: how far it got and its estimate so far.
// what: "shots" or "configurations"; target: the run's, or 0.
template <estimating_method M>
void report_stop(std::FILE* err, const M& m, const position<M>& p, const char* what,
                 double target) {
    const auto done = static_cast<long long>(m.samples_through(p.through));
    if (target > 0.0) {
        std::fprintf(err, "Stopped after %lld %s, short of the target %g; so far %s.\n", done, what,
                     target, estimate_text(m.estimate(p)).c_str());
    } else {
        std::fprintf(err, "Stopped after %lld of %lld %s; so far %s.\n", done,
                     static_cast<long long>(m.samples()), what,
                     estimate_text(m.estimate(p)).c_str());
    }
}

// The result of a stopped run, for a caller that prints nothing: the
// samples done and the estimate so far, its identity left to the caller.
template <estimating_method M>
result stopped_at(const M& m, const position<M>& p) {
    result r;
    r.outcome = run_outcome::stopped;
    r.samples = m.samples_through(p.through);
    const running_estimate e = m.estimate(p);
    r.order = e.order;
    r.value = e.value;
    r.standard_error = e.error;
    r.bar = 3.0 * e.error;
    return r;
}

}  // namespace quorbel::run
