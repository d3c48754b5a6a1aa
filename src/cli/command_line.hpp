// The settings a command line asks for, as the option parser reads them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/run_limits.hpp"
#include "cli/run_request.hpp"
#include "run/method_parameters.hpp"

namespace quorbel::cli {

// Settings of one run; a rejected value keeps its text for the message.
struct command_line {
    bool verbose = true;
    std::int64_t shots = 0;
    std::int64_t seed = time_seed;
    std::int64_t threads = 0;  // 0: every processor
    const char* bad_seed = nullptr;
    const char* bad_shots = nullptr;
    const char* bad_threads = nullptr;
    bool shots_given = false;
    const char* shots_text = nullptr;  // the last -N as typed
    bool seed_given = false;
    const char* checkpoint = nullptr;  // -o: where to save the run's state
    const char* resume = nullptr;      // -r: the state to continue from
    bool report_only = false;          // -p: the state to report, computing nothing
    const char* json = nullptr;        // -J: where the JSON document goes, "-" for out
    double target = 0.0;               // -e: the relative error to stop at; 0: none
    const char* method = "direct";     // -m
    bool method_given = false;
    const char* table = nullptr;  // -T: the orders and dimensions of a table
    // The options of the methods' parameters (method_options.hpp), checked
    // by the method once it is known, so their texts are kept.
    run::typed_options method_options;
    const char* bad_target = nullptr;
    bool target_unread = false;  // bad_target is no number at all, not an impossible one
    int optind = 1;              // the order argument, when below argc
    // The argument of two dashes that ended the options ("--", "--help"), or null.
    const char* dashes = nullptr;
    // The warnings of the values read, in the order typed: printed only when
    // the run goes ahead.
    std::vector<std::string> warnings;
};

// Reads the options, writing the parser's diagnostics and the unknown-option
// messages on err.
command_line parse_command_line(int argc, char* const* argv, const run_limits& limits,
                                std::FILE* err);

// The run the options ask for, without its order; its texts point into s.
run_request request_of(const command_line& s);

// The order as typed: its number, or not read when it is none in range.
asked_number order_of(const char* text);

// A method option's value as typed; its number, as "%d" reads it, only when
// it has digits and fits 32 bits.
run::typed_option typed_option_of(char letter, const char* text);

}  // namespace quorbel::cli
