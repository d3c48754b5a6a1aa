// The Mayer-sampling method from start to end: the sampler of the order and
// dimension, the configurations on the runner, and the report.
#pragma once

#include "mayer/configuration_units.hpp"
#include "mayer/method.hpp"
#include "run/context.hpp"
#include "run/request.hpp"
#include "run/result.hpp"
#include "run/where.hpp"

namespace quorbel::mayer {

// The run, in one process (run::alone) or over the ranks of a job
// (run::in_job).
template <class Where>
run::run_outcome run_tree(const run::request& r, run::context& ctx, Where where);
extern template run::run_outcome run_tree(const run::request&, run::context&, run::alone);
extern template run::run_outcome run_tree(const run::request&, run::context&, run::in_job);

// The same run as a value, printing nothing: its result and JSON document.
run::result compute_tree(const run::request& r, run::context& ctx);

// The result of the configurations that p completed, for a run asked as r.
run::result tree_result(const run::request& r, const sampler& s,
                        const run::position<configuration_units>& p, double wall);

}  // namespace quorbel::mayer
