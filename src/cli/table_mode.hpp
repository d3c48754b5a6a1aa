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

// What path holds: no table, a table whose orders and dimensions are put in
// the lists, or a table whose entries this program never writes.
enum class saved_table { none, table, damaged };
saved_table table_of_checkpoint(const char* path, std::vector<int>& orders,
                                std::vector<int>& dimensions);

// The table's orders and dimensions as -T writes them: 4,6:3.
std::string table_text(const std::vector<int>& orders, const std::vector<int>& dimensions);

}  // namespace quorbel::cli
