// The methods the program can run, one registration each: what the command
// line may ask of it, its own parameters' block, and the functions that run
// it, in one process and over the ranks of a job. Both are needed: a method without the rank
// operations cannot be registered, so it never runs whole on every rank of a job.
#pragma once

#include <cstdint>

#include "run/context.hpp"
#include "run/method_parameters.hpp"
#include "run/request.hpp"
#include "run/result.hpp"
#include "run/where.hpp"

namespace quorbel::cli {

struct method_entry {
    const char* name;    // as -m names it, and in checkpoints
    const char* credit;  // the banner's second line
    int min_order;
    int max_order;
    // Fills, writes and compares the block of the method's own parameters.
    const run::method_parameters* parameters;
    // The samples a run with a target and no -N may take.
    std::int64_t (*unlimited_samples)(int order);
    // The most samples that a run's first unit surely holds.
    std::int64_t (*one_unit_samples)(int order);
    run::run_outcome (*run)(const run::request&, run::context&, run::alone);
    run::run_outcome (*run_in_job)(const run::request&, run::context&, run::in_job);
    // The run as a value, printing nothing: the library's.
    run::result (*compute)(const run::request&, run::context&);
};

// The method of that name, or null; the first registered is the default.
const method_entry* find_method(const char* name);
const method_entry& default_method();

}  // namespace quorbel::cli
