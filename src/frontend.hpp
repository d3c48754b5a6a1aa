// The command line: options, order, seed, the run and the result line.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quorbel {

// Exit statuses besides 0.
inline constexpr int status_usage = 255;  // a missing or bad argument
inline constexpr int status_failure = 1;  // output lost, or no threads or memory

// Runs one command line, writing on out and err; returns the exit status.
// It leaves out flushed and checked: a write error is reported and fails.
int quorbel_main(int argc, char** argv, std::FILE* out, std::FILE* err);

// True when `shots` shots of order n would draw more random numbers than the
// generator's period, 2^47 outputs.
bool exceeds_period(int n, std::int64_t shots);

}  // namespace quorbel
