// The warnings and hints of the front end: one line each on standard error,
// beginning "Warning: " where the program read something other than what was
// typed, "Hint: " where another method can do what was refused. They only
// inform: the run, its statuses and its other messages stay as they are.
#pragma once

#include <string>

namespace quorbel::cli {

// The warning for a number of which characters were ignored (what was read
// and, when the text plainly means a whole number, how to write it), or for
// a value without digits that was not read at all; empty when the text was
// read whole. label names the value: "-N", "the order".
std::string number_warning(const char* label, const char* text);

// The whole number that a text not read whole plainly means (1e9, 10k,
// 1_000), in digits; empty when it means none.
std::string meant_number(const char* text);

// The warning for the arguments argv[from] … argv[argc − 1], which follow
// the order and are not read; empty when there are none.
std::string trailing_warning(int argc, char* const* argv, int from);

// The hint after a refusal of the direct method that the tree method would
// run: an order of 7 to 16, or a dimension other than 3 (dimension 0: none).
std::string tree_hint(long long order, long long dimension);

// The hint after the tree method's refusal of an order or a dimension, or
// of a missing order: the orders and dimensions it computes.
std::string tree_reach_hint();

// The hint after a refusal of -T: what a table may hold and how it is written.
std::string table_hint();

}  // namespace quorbel::cli
