// A run asked for and checked, ready to run: what the program runs, and what
// the library's entry point runs in its place without printing.
#pragma once

#include <string>

#include "cli/methods.hpp"
#include "cli/run_checkpoints.hpp"
#include "cli/run_request.hpp"
#include "run/checkpoint_lock.hpp"
#include "run/request.hpp"
#include "table/table_run.hpp"

namespace quorbel::cli {

struct prepared_run {
    run_request asked;  // the run as asked for, its method and order once known
    const method_entry* method = nullptr;
    run::request request;
    resumed_checkpoint saved;   // the checkpoint resumed from; request.resume points into it
    run::checkpoint_lock lock;  // held on the checkpoint saved to while the run lasts
    bool is_table = false;      // -T: the table's request below, in place of request
    table::request table;
    bool answered = false;  // --help or --version, printed: nothing to run

    prepared_run() = default;
    prepared_run(const prepared_run&) = delete;
    prepared_run& operator=(const prepared_run&) = delete;
};

}  // namespace quorbel::cli
