// The values of -s, -N, -j and -e that the command line read but no run can
// use, refused in that order, for a single run and a table alike.
#pragma once

#include <cstdio>

#include "cli/command_line.hpp"

namespace quorbel::cli {

// Prints the message of the first value that cannot be used and returns
// true; false when every value can be used.
bool refuse_bad_value(const command_line& s, std::FILE* err);

// For the tree method and the table, which read counts whole: prints the
// refusal of a -N with anything but digits (1e9, which "%d" reads as 1, or
// abc, read as nothing) and returns true; false when -N is whole or absent.
bool refuse_partial_count(const command_line& s, std::FILE* err);

}  // namespace quorbel::cli
