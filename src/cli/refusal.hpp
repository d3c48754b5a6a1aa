// A run refused before it starts, as a value: the command line prints it,
// the library throws it.
#pragma once

#include <string>

#include "cli/exit_status.hpp"
#include "run/context.hpp"

namespace quorbel::cli {

struct refusal {
    std::string message;  // one line, without its newline
    std::string hints;    // the lines that follow it, each with its newline
    int status = status_usage;
    int error_number = 0;  // the errno of the file that refused the run, or 0
    bool usage = false;    // the usage text goes before it, on standard output
};

// The refusal of lines, each ending in a newline: the first its message.
refusal refusal_of(const std::string& lines, int status = status_usage, int error_number = 0);

// The usage text (if asked), then the message and its hints on ctx.err.
void print_refusal(const refusal& r, run::context& ctx);

}  // namespace quorbel::cli
