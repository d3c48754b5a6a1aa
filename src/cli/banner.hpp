// The banner that a verbose run prints first: the title line and the credit
// line of its method.
#pragma once

#include "cli/methods.hpp"
#include "run/context.hpp"

namespace quorbel::cli {

// In verbose mode, the banner of the method (of the default method when it
// is unknown, null).
void print_banner(const method_entry* method, run::context& ctx);

}  // namespace quorbel::cli
