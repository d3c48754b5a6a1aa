// The Mayer-sampling method from start to end: the sampler of the order and
// dimension, the configurations on the runner, and the report.
#pragma once

#include "run/context.hpp"
#include "run/request.hpp"

namespace quorbel::mayer {

run::run_outcome run_tree(const run::request& r, run::context& ctx);

}  // namespace quorbel::mayer
