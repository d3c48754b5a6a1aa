// The direct method's block: the method has no parameters of its own, and
// works in three dimensions only, so its block states that, refuses a -d of
// any other and writes "dimension": 3 in the JSON header.
#pragma once

#include "run/method_parameters.hpp"

namespace quorbel::direct {

// The method's interface to its block, version 0: the dimension 3 as an i32.
extern const run::method_parameters direct_block;

}  // namespace quorbel::direct
