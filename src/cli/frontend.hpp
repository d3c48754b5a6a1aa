// The command line: options, order, seed, the method's run and its statuses.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace quorbel {

namespace run {
class ranks;
}

// Exit statuses besides 0.
inline constexpr int status_usage = 255;  // a missing or bad argument
inline constexpr int status_failure = 1;  // output lost, or no threads or memory

// What a run may ask for. The program uses the defaults; a harness that runs
// many command lines lowers them, and a value beyond them is refused with the
// message of a bad value. max_threads also caps the default, every processor.
struct run_limits {
    std::int64_t default_shots = 1000000;
    std::int64_t max_shots = (std::int64_t{1} << 62) - 1;
    std::int64_t max_threads = 1024;
};

// Runs one command line, writing on out and err; returns the exit status. A
// signal number stored in *stop (if given) ends the run with 128 + it. It
// leaves out flushed and checked: a write error is reported and fails. With
// the ranks of a job, every rank runs the same command line and they share
// the run; rank 0 alone reads and writes files.
int quorbel_main(int argc, char** argv, std::FILE* out, std::FILE* err,
                 const run_limits& limits = {}, const std::atomic<int>* stop = nullptr,
                 run::ranks* job = nullptr);

}  // namespace quorbel
