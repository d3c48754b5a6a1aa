// The evaluation of one shot against every diagram of an order, from the
// order's plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry.hpp"
#include "plan.hpp"

namespace quorbel {

// Adds 1 to counts[d] for every diagram d hit by each of `shots` shots whose
// vects lie one after the other from v on, P a shot; counts has room for
// padded_diagrams. Compiled for each catalogue order.
using shots_fn = void (*)(const vect* v, std::size_t shots, std::uint32_t* counts);

// The specialised evaluator whose compile-time plan equals `fixed`, or null.
shots_fn catalogue_shots_for(const fixed_plan& fixed);

// Evaluates one shot whose vects, in stream order, are v[0 .. P): a point
// takes the next of them when a test first needs it. Adds 1 to hits[d] for
// every diagram d whose bonds all hold. With Memo false every test is
// computed afresh; the outcomes are the same.
template <bool Memo>
void eval_shot(const shot_plan& plan, const vect* v, std::int64_t* hits);

extern template void eval_shot<true>(const shot_plan&, const vect*, std::int64_t*);
extern template void eval_shot<false>(const shot_plan&, const vect*, std::int64_t*);

}  // namespace quorbel
