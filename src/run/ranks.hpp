// The processes of a job that share one run (MPI ranks), as the runner sees
// them: a few collective exchanges of bytes and a shared count, nothing of
// MPI itself, so that the program builds and runs without MPI.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quorbel::run {

// Another rank of the job failed (no memory, no threads, a damaged message,
// or it left the job); this one ends too.
struct rank_failed : std::runtime_error {
    int rank;
    explicit rank_failed(int r) : std::runtime_error("rank failed"), rank(r) {}
};

class ranks {
  public:
    virtual ~ranks() = default;
    virtual int rank() const = 0;
    virtual int size() const = 0;
    // Rank root's bytes, to every rank.
    virtual void broadcast(std::vector<std::uint8_t>& bytes, int root) = 0;
    // Every rank's bytes, in rank order, to every rank.
    virtual std::vector<std::vector<std::uint8_t>> all_gather(
        const std::vector<std::uint8_t>& mine) = 0;
    // The largest of the ranks' values, to every rank.
    virtual std::int64_t max(std::int64_t mine) = 0;
    // The job's count of claimed pieces: adds n and returns the count
    // before, atomically, without waiting for the other ranks.
    virtual std::uint64_t claim(std::uint64_t n) = 0;
    // Rank 0 only, between exchanges while no rank claims: the count is 0
    // again once the next exchange is done.
    virtual void reset_claims() = 0;
};

}  // namespace quorbel::run
