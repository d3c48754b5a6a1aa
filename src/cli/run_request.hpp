// A run asked for by value, one layer below the command line: the program
// reads its arguments into one, the library fills one from its own, and
// both are checked by prepare_run, so that a value is refused with the same
// message and the run is the same run, bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/refusal.hpp"
#include "cli/run_limits.hpp"
#include "run/context.hpp"
#include "run/method_parameters.hpp"

namespace quorbel::cli {

struct prepared_run;

// The seed that asks for the clock's.
inline constexpr std::int32_t time_seed = -1;

// A whole number asked for, with the text that a refusal quotes: as typed,
// or as a caller's value is written. Not read: the text is no number in
// range as the command line reads it.
struct asked_number {
    std::int64_t value = 0;
    std::string text;
    bool read = true;
};

asked_number asked(std::int64_t value);

// A relative error asked for; not read: the text is no number at all.
struct asked_error {
    double value = 0.0;
    std::string text;
    bool read = true;
};

struct run_request {
    std::string method = "direct";
    bool method_given = false;
    std::optional<asked_number> order;  // none: the order of the checkpoint resumed
    // The methods' own parameters (-d), whose texts outlive the request.
    run::typed_options method_options;
    std::optional<asked_number> seed;  // none or −1: the clock's
    std::optional<asked_number> samples;
    std::optional<std::string> samples_typed;  // the last -N as typed, read or not
    std::optional<asked_number> threads;       // none: every processor
    std::optional<asked_error> error;
    std::optional<std::string> checkpoint;  // where to save the run's state
    std::optional<std::string> resume;      // the state to continue from
    bool report_only = false;               // resume's state reported, computing nothing
    std::optional<std::string> json;        // where the JSON document goes, "-" for out

    bool seed_given() const;
    double target() const { return error ? error->value : 0.0; }
};

// A table asked for by value: every order in every dimension, each entry a
// tree run of the request's values. Each list ends at its first number
// refused, as -T is read.
struct table_request {
    run_request run;      // the values; its order is none
    std::string written;  // the table as a refusal quotes it, as -T is written
    std::vector<asked_number> orders;
    std::vector<asked_number> dimensions;
    bool dimensions_given = false;  // else the dimension of the tree method's -d
    bool unreadable = false;        // a list holds no number where one is due
};

// The first value that no run can use, refused as its option's entry in the
// option table refuses it: the seed first, then in the table's order (-N,
// -j, -e), for a single run and a table alike.
std::optional<refusal> refuse_bad_value(const run_request& q, const run_limits& limits);

// For the tree method and the table, which read counts whole: a -N with
// anything but digits (1e9, which "%d" reads as 1, or abc, read as nothing).
std::optional<refusal> refuse_partial_count(const run_request& q);

// Names that no run can use: an empty one, or a JSON document on the
// checkpoint that the run reads or writes, which it would overwrite.
std::optional<refusal> check_file_names(const run_request& q, run::context& ctx);

// Checks p.asked and makes p's run of it: the method and its parameters,
// the order, the values, the checkpoint resumed (which may name the method
// and the order) and the one saved to, locked for the run. The method's
// name in p.asked is the one the banner names, refused or not. Prints
// nothing.
std::optional<refusal> prepare_run(prepared_run& p, run::context& ctx, const run_limits& limits);

// The seed of a run that has none, from the clock, and the threads.
void settle_run(prepared_run& p, run::context& ctx, const run_limits& limits);

// A seed from the clock, as rank 0 of a job reads it for every rank.
std::int32_t clock_seed(run::context& ctx);

// The threads asked for, or every processor, never more than may be asked.
int threads_of(const run_request& q, const run_limits& limits);

}  // namespace quorbel::cli
