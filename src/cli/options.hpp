// The traditional option parser: no reordering, the options end at the first
// argument that does not begin with '-', "--" ends them and is consumed, and
// its two diagnostics go to the given stream under the invocation name.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quorbel::cli {

struct option_parser {
    int optind = 1;                // the next argument to examine
    int optopt = 0;                // the character behind a '?'
    const char* optarg = nullptr;  // the value of the option just returned
    int letter = 1;                // position of the next letter within argv[optind]
    const char* dashes = nullptr;  // the argument of two dashes that ended the options
};

// Returns the next option letter, '?' for an unrecognised letter or a missing
// value, or −1 at the end of the options.
int next_option(option_parser& p, int argc, char* const* argv, const char* optstring,
                const char* name, std::FILE* err);

// The invocation name: argv[0] after its last '/'.
const char* invocation_name(const char* argv0);

enum class number_read { none, in_range, out_of_range };

// Reads a number as "%d" does: white space, an optional sign, digits, and
// anything after them ignored. Values outside [lo, hi] are reported, not
// wrapped.
number_read read_number(const char* text, std::int64_t lo, std::int64_t hi, std::int64_t& value);

}  // namespace quorbel::cli
