// The message and status of a failure that ended a run, one text for every
// kind of run the command line starts (a single coefficient or a table).
#pragma once

#include <cstdio>
#include <string>

namespace quorbel::cli {

// The files a run reads and writes, as its messages name them.
struct run_files {
    const char* resume = nullptr;  // the checkpoint resumed from, or null
    std::string checkpoint;        // where the state is saved; empty: nowhere
    std::string json;              // the JSON document; empty: none
};

// Called inside a catch block: prints the message of the failure being
// handled and returns its status. What is not a run's own failure (a lost
// output, no memory, no threads) goes on to the caller.
int report_run_failure(const run_files& files, std::FILE* err);

}  // namespace quorbel::cli
