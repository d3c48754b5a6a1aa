// The message and status of a failure that ended a run, one text for every
// kind of run the command line starts (a single coefficient or a table).
#pragma once

#include <cstdio>
#include <exception>
#include <string>

namespace quorbel::cli {

// The files a run reads and writes, as its messages name them.
struct run_files {
    const char* resume = nullptr;  // the checkpoint resumed from, or null
    std::string checkpoint;        // where the state is saved; empty: nowhere
    std::string json;              // the JSON document; empty: none
};

// Prints the message of the failure that ended a run and returns its status.
// What is not a run's own failure (a lost output, no memory, no threads) is
// thrown on to the caller.
int report_run_failure(std::exception_ptr failure, const run_files& files, std::FILE* err);

}  // namespace quorbel::cli
