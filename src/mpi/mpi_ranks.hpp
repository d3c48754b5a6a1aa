// The ranks of an MPI job as the runner sees them (run::ranks), over
// MPI_COMM_WORLD. Only the thread that initialised MPI calls them.
#pragma once

#include <cstdint>
#include <vector>

#include "run/ranks.hpp"

namespace quorbel::mpi {

class world_ranks final : public run::ranks {
  public:
    world_ranks();
    int rank() const override { return rank_; }
    int size() const override { return size_; }
    void broadcast(std::vector<std::uint8_t>& bytes, int root) override;
    std::vector<std::vector<std::uint8_t>> all_gather(
        const std::vector<std::uint8_t>& mine) override;
    std::int64_t max(std::int64_t mine) override;

  private:
    int rank_ = 0;
    int size_ = 1;
};

}  // namespace quorbel::mpi
