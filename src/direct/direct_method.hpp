// The direct method from start to end: the diagrams of the order, the shots
// on the runner, and the report (timings, one line a diagram, the result).
#pragma once

#include <cstdint>

#include "run/context.hpp"
#include "run/request.hpp"
#include "run/result.hpp"
#include "run/where.hpp"

namespace quorbel::direct {

// The orders the catalogue covers.
inline constexpr int min_order = 2;

// The most shots of order n that stay within the generator's period.
std::int64_t period_shots(int n);

// The most shots of order n that its first unit surely holds.
std::int64_t one_unit_shots(int n);

// The run, in one process (run::alone) or over the ranks of a job
// (run::in_job).
template <class Where>
run::run_outcome run_direct(const run::request& r, run::context& ctx, Where where);
extern template run::run_outcome run_direct(const run::request&, run::context&, run::alone);
extern template run::run_outcome run_direct(const run::request&, run::context&, run::in_job);

// The same run as a value, printing nothing: its result and JSON document.
run::result compute_direct(const run::request& r, run::context& ctx);

}  // namespace quorbel::direct
