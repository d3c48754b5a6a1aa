// The collective exchanges over MPI: lengths first, then the bytes; and the
// count of claimed pieces, one atomic operation on rank 0's window. Every
// exchange is collective, so every rank makes the same calls in the same
// order; a failing call aborts the job (MPI's default error handler), so that
// no rank waits forever for one that has gone.
//
// A rank that waits for the others' blocks sleeps between tests of its
// exchange instead of spinning in MPI: on a machine whose cores the ranks
// share with other work, a spinning rank takes the core that the rank it is
// waiting for needs. The sleeps are far shorter than a round.
#include "mpi/mpi_ranks.hpp"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <new>
#include <thread>

namespace quorbel::mpi {

namespace {

int as_count(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw std::bad_alloc{};
    return static_cast<int>(n);
}

// Returns once a started exchange is complete, sleeping from 20 µs up to
// 1 ms between looks at it; the caller's wait then finds it done.
void sleep_until_complete(MPI_Request& request) {
    std::chrono::microseconds pause{20};
    for (int done = 0;;) {
        MPI_Request_get_status(request, &done, MPI_STATUS_IGNORE);
        if (done != 0) return;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds{1000});
    }
}

}  // namespace

world_ranks::world_ranks() {
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    const MPI_Aint bytes = rank_ == 0 ? static_cast<MPI_Aint>(sizeof(std::uint64_t)) : 0;
    MPI_Win_allocate(bytes, static_cast<int>(sizeof(std::uint64_t)), MPI_INFO_NULL, MPI_COMM_WORLD,
                     static_cast<void*>(&count_), &claims_);
    MPI_Win_lock_all(0, claims_);
    // Nobody claims before the job's first exchange, which orders this
    // store before every claim.
    if (rank_ == 0) {
        *count_ = 0;
        MPI_Win_sync(claims_);
    }
}

world_ranks::~world_ranks() {
    MPI_Win_unlock_all(claims_);
    MPI_Win_free(&claims_);
}

std::uint64_t world_ranks::claim(std::uint64_t n) {
    std::uint64_t add = n;
    std::uint64_t before = 0;
    MPI_Fetch_and_op(&add, &before, MPI_UINT64_T, 0, 0, MPI_SUM, claims_);
    MPI_Win_flush(0, claims_);
    return before;
}

void world_ranks::reset_claims() {
    std::uint64_t zero = 0;
    std::uint64_t before = 0;
    MPI_Fetch_and_op(&zero, &before, MPI_UINT64_T, 0, 0, MPI_REPLACE, claims_);
    MPI_Win_flush(0, claims_);
}

void world_ranks::broadcast(std::vector<std::uint8_t>& bytes, int root) {
    unsigned long long length = bytes.size();
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Ibcast(&length, 1, MPI_UNSIGNED_LONG_LONG, root, MPI_COMM_WORLD, &request);
    sleep_until_complete(request);
    MPI_Wait(&request, MPI_STATUS_IGNORE);
    bytes.resize(static_cast<std::size_t>(length));
    if (length > 0) {
        MPI_Request bytes_request = MPI_REQUEST_NULL;
        MPI_Ibcast(bytes.data(), as_count(bytes.size()), MPI_BYTE, root, MPI_COMM_WORLD,
                   &bytes_request);
        sleep_until_complete(bytes_request);
        MPI_Wait(&bytes_request, MPI_STATUS_IGNORE);
    }
}

std::vector<std::vector<std::uint8_t>> world_ranks::all_gather(
    const std::vector<std::uint8_t>& mine) {
    const auto n = static_cast<std::size_t>(size_);
    int length = as_count(mine.size());
    std::vector<int> lengths(n);
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallgather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, MPI_COMM_WORLD, &request);
    sleep_until_complete(request);
    MPI_Wait(&request, MPI_STATUS_IGNORE);
    std::vector<int> offsets(n);
    std::size_t total = 0;
    for (std::size_t r = 0; r < n; ++r) {
        offsets[r] = as_count(total);
        total += static_cast<std::size_t>(lengths[r]);
    }
    std::vector<std::uint8_t> all(total);
    MPI_Request bytes_request = MPI_REQUEST_NULL;
    MPI_Iallgatherv(mine.data(), length, MPI_BYTE, all.data(), lengths.data(), offsets.data(),
                    MPI_BYTE, MPI_COMM_WORLD, &bytes_request);
    sleep_until_complete(bytes_request);
    // The analyser's list of nonblocking calls lacks MPI_Iallgatherv.
    // NOLINTNEXTLINE(clang-analyzer-optin.mpi.MPI-Checker)
    MPI_Wait(&bytes_request, MPI_STATUS_IGNORE);
    std::vector<std::vector<std::uint8_t>> each(n);
    for (std::size_t r = 0; r < n; ++r) {
        const auto from = all.begin() + offsets[r];
        each[r].assign(from, from + lengths[r]);
    }
    return each;
}

std::int64_t world_ranks::max(std::int64_t mine) {
    long long value = mine;
    long long largest = 0;
    MPI_Allreduce(&value, &largest, 1, MPI_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
    return largest;
}

}  // namespace quorbel::mpi
