// The message and status of a failure that ended a run, one text for every
// kind of run the command line starts (a single coefficient or a table),
// and for the library's runs, which print nothing.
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

// What a failure says: its lines (each ending in a newline), the status it
// ends the run with, and the errno of the file it names (0 when none).
struct run_failure {
    std::string message;
    int status = 0;
    int error_number = 0;
};

// The failure that ended a run, as its message tells it. What is not a
// run's own failure (a lost output, no memory, no threads) is thrown on to
// the caller.
run_failure describe_run_failure(std::exception_ptr failure, const run_files& files);

// Prints the message of the failure that ended a run and returns its status.
int report_run_failure(std::exception_ptr failure, const run_files& files, std::FILE* err);

}  // namespace quorbel::cli
