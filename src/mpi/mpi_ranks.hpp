// The ranks of an MPI job as the runner sees them (run::ranks), over
// MPI_COMM_WORLD. Only the thread that initialised MPI calls them.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "run/ranks.hpp"

namespace quorbel::mpi {

class world_ranks final : public run::ranks {
  public:
    // Collective, as is the destructor, which must come before MPI_Finalize.
    world_ranks();
    ~world_ranks() override;
    world_ranks(const world_ranks&) = delete;
    world_ranks& operator=(const world_ranks&) = delete;
    int rank() const override { return rank_; }
    int size() const override { return size_; }
    void broadcast(std::vector<std::uint8_t>& bytes, int root) override;
    std::vector<std::vector<std::uint8_t>> all_gather(
        const std::vector<std::uint8_t>& mine) override;
    std::int64_t max(std::int64_t mine) override;
    std::uint64_t claim(std::uint64_t n) override;
    void reset_claims() override;

  private:
    int rank_ = 0;
    int size_ = 1;
    // The count of claimed pieces lives on rank 0, in a window that every
    // rank keeps open (a passive-target epoch) for the job's whole life.
    MPI_Win claims_ = MPI_WIN_NULL;
    std::uint64_t* count_ = nullptr;
};

}  // namespace quorbel::mpi
