// The shot evaluators, one compiled for each catalogue order: the product's
// only path from a shot's vects to its diagram hits. The plain bond-by-bond
// loop that each must equal lives with the tests, as their reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "direct/geometry.hpp"
#include "direct/plan.hpp"

namespace quorbel::direct {

// Adds 1 to counts[d] for every diagram d hit by each of `shots` shots whose
// vects lie one after the other from v on, n − 1 a shot; counts has room for
// padded_diagrams. An evaluator with masks also writes each shot's set of
// hit diagrams (bit d for diagram d) to masks[s].
using shots_fn = void (*)(const vect* v, std::size_t shots, std::uint32_t* counts,
                          std::uint32_t* masks);

// The evaluator of order n, 3 to max_order; with masks, the one that writes
// them.
shots_fn evaluator_for(int n, bool masks = false);

// The plan that order n's evaluator was compiled from.
const fixed_plan& plan_for(int n);

}  // namespace quorbel::direct
