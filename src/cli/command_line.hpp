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

// What the options ask for (option_table.hpp reads each into it): the run,
// without its order, and how the command line shows it.
struct command_line {
    run_request asked;  // a value refused keeps its text for the message
    bool verbose = true;
    const char* table = nullptr;  // -T: the orders and dimensions of a table
    int optind = 1;               // the order argument, when below argc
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

// The run the options ask for, without its order.
run_request request_of(const command_line& s);

// The order as typed: its number, or not read when it is none in range.
asked_number order_of(const char* text);

// A method option's value as typed; its number, as "%d" reads it, only when
// it has digits and fits 32 bits.
run::typed_option typed_option_of(char letter, const char* text);

}  // namespace quorbel::cli
