// The table on the command line (-T): its part of a prepared run, its run
// and report, and the -T that a table's checkpoint stands for.
#pragma once

#include <string>

#include "cli/command_line.hpp"
#include "cli/prepared_run.hpp"
#include "cli/run_limits.hpp"
#include "run/context.hpp"
#include "table/table_run.hpp"

namespace quorbel::cli {

// The table's part of prepare_command_line, and the table's run and report.
int prepare_table(const command_line& s, run::context& ctx, const run_limits& limits,
                  prepared_run& p);
int run_table(const table::request& t, run::context& ctx);
// What path holds: no table, a table whose -T is put in entries, or a
// table whose entries this program never writes.
enum class saved_table { none, table, damaged };
saved_table table_of_checkpoint(const char* path, std::string& entries);

}  // namespace quorbel::cli
