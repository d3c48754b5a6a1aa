// One run as the command line asks for it, whatever the method.
#pragma once

#include <cstdint>
#include <string>

#include "run/checkpoint_file.hpp"
#include "run/method_parameters.hpp"

namespace quorbel::run {

struct request {
    int order = 0;
    parameter_block parameters;  // the method's own, as its method_parameters filled them
    std::int32_t seed = 0;       // the seed in use, already taken from the clock if need be
    bool seed_from_clock = false;
    std::int64_t samples = 0;  // shots or configurations
    int threads = 1;
    std::string checkpoint_path;         // where the state is saved; empty: nowhere
    const checkpoint* resume = nullptr;  // the state to continue from, its identity checked
    double target = 0.0;                 // the relative error to stop at; 0: none
    std::string json_path;               // the JSON document; "-": standard output; empty: none
    // A run with a target: its verbose report adds the error in the concise
    // notation to the lines of a run of a fixed count, which stay as they are.
    bool full_report = false;
    // Report the resumed state as it is, computing no further samples.
    bool report_only = false;
    // Show the status line on a terminal whatever the run saves or writes.
    bool status_always = false;
};

// The checkpoint header that identifies a run of a method.
inline checkpoint identity_of(const request& r, const char* method) {
    checkpoint c;
    c.method = method;
    c.order = r.order;
    c.parameters = r.parameters;
    c.seed = r.seed;
    c.seed_from_clock = r.seed_from_clock;
    c.samples_asked = r.samples;
    c.target = r.target;
    return c;
}

}  // namespace quorbel::run
