// The command line: options, order, seed, the method's run and its statuses.
#pragma once

#include <atomic>
#include <cstdio>

#include "cli/exit_status.hpp"
#include "cli/run_limits.hpp"

namespace quorbel {

namespace run {
class ranks;
}

// Runs one command line, writing on out and err; returns the exit status. A
// signal number stored in *stop (if given) ends the run with 128 + it. It
// leaves out flushed and checked: a write error is reported and fails. With
// the ranks of a job, every rank runs the same command line and they share
// the run; rank 0 alone reads and writes files.
int quorbel_main(int argc, char** argv, std::FILE* out, std::FILE* err,
                 const run_limits& limits = {}, const std::atomic<int>* stop = nullptr,
                 run::ranks* job = nullptr);

}  // namespace quorbel
