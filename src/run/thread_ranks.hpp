// The ranks of a job as threads of one process: the same collective
// exchanges and shared count as MPI's, over shared memory, so that a job's
// rounds, decisions and failures can be run and checked without mpirun.
// Every exchange waits until each rank has made it; a rank that has left the
// job (its run ended, by a return or a throw) fails every later exchange of
// the others with rank_failed, as a job whose rank has gone would end. A
// test may alter the bytes a rank receives, to play a damaged message.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "run/ranks.hpp"

namespace quorbel::run {

class thread_job {
  public:
    // Alters the bytes that `rank` sent in its exchange number `exchange`
    // (0, 1, …, counting every exchange a rank makes), before any rank reads
    // them.
    using tamper = std::function<void(int exchange, int rank, std::vector<std::uint8_t>&)>;

    explicit thread_job(int size, tamper t = {})
        : size_(size), tamper_(std::move(t)), sent_(static_cast<std::size_t>(size)) {}

    int size() const { return size_; }

    // Every rank's bytes, in rank order; throws rank_failed if a rank has
    // left the job.
    std::vector<std::vector<std::uint8_t>> exchange(int rank, std::vector<std::uint8_t> mine) {
        std::unique_lock lock(mutex_);
        // The previous exchange must be read by every rank before its bytes
        // are replaced.
        wait(lock, [&] { return reading_ == 0; });
        if (tamper_) tamper_(exchanges_, rank, mine);
        sent_[static_cast<std::size_t>(rank)] = std::move(mine);
        if (++arrived_ == size_) {
            arrived_ = 0;
            reading_ = size_;
            ++exchanges_;
            changed_.notify_all();
        } else {
            const int round = exchanges_;
            wait(lock, [&] { return exchanges_ != round; });
        }
        std::vector<std::vector<std::uint8_t>> all = sent_;
        if (--reading_ == 0) changed_.notify_all();
        return all;
    }

    std::uint64_t claim(std::uint64_t n) { return claims_.fetch_add(n); }
    void reset_claims() { claims_.store(0); }

    // The rank's run has ended: the others' exchanges fail from now on.
    void leave(int rank) {
        const std::lock_guard lock(mutex_);
        if (left_ < 0) left_ = rank;
        changed_.notify_all();
    }

  private:
    template <class Ready>
    void wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        changed_.wait(lock, [&] { return ready() || left_ >= 0; });
        if (!ready()) throw rank_failed(left_);
    }

    const int size_;
    tamper tamper_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> sent_;
    int arrived_ = 0;
    int reading_ = 0;
    int exchanges_ = 0;
    int left_ = -1;
    std::atomic<std::uint64_t> claims_{0};
};

// One rank of a thread_job; each is used by its own thread only.
class thread_rank final : public ranks {
  public:
    thread_rank(thread_job& job, int rank) : job_(job), rank_(rank) {}

    int rank() const override { return rank_; }
    int size() const override { return job_.size(); }
    void broadcast(std::vector<std::uint8_t>& bytes, int root) override {
        std::vector<std::vector<std::uint8_t>> all =
            job_.exchange(rank_, rank_ == root ? bytes : std::vector<std::uint8_t>{});
        bytes = std::move(all[static_cast<std::size_t>(root)]);
    }
    std::vector<std::vector<std::uint8_t>> all_gather(
        const std::vector<std::uint8_t>& mine) override {
        return job_.exchange(rank_, mine);
    }
    std::int64_t max(std::int64_t mine) override {
        std::vector<std::uint8_t> bytes(sizeof mine);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(mine) >> (8 * i));
        std::int64_t largest = mine;
        for (const std::vector<std::uint8_t>& b : job_.exchange(rank_, bytes)) {
            std::uint64_t v = 0;
            for (std::size_t i = 0; i < b.size() && i < 8; ++i)
                v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
            largest = std::max(largest, static_cast<std::int64_t>(v));
        }
        return largest;
    }
    std::uint64_t claim(std::uint64_t n) override { return job_.claim(n); }
    void reset_claims() override { job_.reset_claims(); }

  private:
    thread_job& job_;
    int rank_;
};

}  // namespace quorbel::run
