// The table on the command line (-T): its part of a prepared run, its run
// and report, and the -T that a table's checkpoint stands for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/prepared_run.hpp"
#include "cli/refusal.hpp"
#include "cli/run_limits.hpp"
#include "cli/run_request.hpp"
#include "run/context.hpp"
#include "table/table_run.hpp"

namespace quorbel::cli {

// The table that -T and the options ask for.
table_request table_request_of(const command_line& s);

// Checks the table asked for and makes p's run of it: its entries, the
// values, the checkpoint resumed and the one saved to, locked for the run.
// Prints nothing.
std::optional<refusal> prepare_table(const table_request& asked, run::context& ctx,
                                     const run_limits& limits, prepared_run& p);
int run_table(const table::request& t, run::context& ctx);

// What a checkpoint holds, to resume alone: a table, asked for as it was
// saved (its orders and dimensions, none of the values), or no table (both
// empty), or a refusal for entries that this program never writes. The
// file is read into saved, where the rest of the run's preparation finds it.
struct saved_table {
    std::optional<table_request> table;
    std::optional<refusal> refused;
};
saved_table table_of_checkpoint(const char* path, resumed_checkpoint& file, run::context& ctx);

}  // namespace quorbel::cli
