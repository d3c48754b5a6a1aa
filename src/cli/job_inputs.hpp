// What only rank 0 of a job reads (the clock, the file system), handed to
// every rank, so that all of them take the same path through the command
// line. A process alone reads for itself.
#pragma once

#include <cstdint>

#include "run/checkpoint_file.hpp"
#include "run/context.hpp"

namespace quorbel::cli {

// Rank 0's value, on every rank of the job.
std::int64_t from_first_rank(run::context& ctx, std::int64_t value);

// The checkpoint at path as rank 0 reads it, and the outcome, on every rank.
run::read_outcome read_shared_checkpoint(run::context& ctx, const char* path, run::checkpoint& c);

}  // namespace quorbel::cli
