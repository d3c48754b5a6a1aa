// The count pass of a job's round. A unit's place depends on the carry of
// every unit before it, so before any rank runs a piece of the round, the
// ranks find the carries of every piece but the last, which the later
// pieces start after: rank r draws the r-th of R parts of each of them, on
// its threads, and the ranks exchange what they found. Only a carry is
// wanted, so a method that can find one without drawing a whole unit
// (count) is asked for that.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "run/context.hpp"
#include "run/rank_messages.hpp"
#include "run/round_split.hpp"
#include "run/run_policy.hpp"

namespace quorbel::run {

// A method that finds a unit's carry at a small part of a draw's cost.
template <class M>
concept counts_carries = requires(const M& m, std::uint64_t k) {
    { m.count(k) } -> std::same_as<typename M::carry>;
};

template <ranked_method M>
class count_pass {
  public:
    using carry = typename M::carry;

    count_pass(const M& method, const context& ctx, int threads, int rank, int size)
        : method_(method),
          ctx_(ctx),
          threads_(static_cast<std::uint64_t>(std::max(threads, 1))),
          rank_(static_cast<std::uint64_t>(rank)),
          size_(static_cast<std::uint64_t>(size)) {}

    // This rank's parts of the pieces of the round `cut` but its last; a
    // failure is kept in `failure` and reported as such.
    count_report<M> count(const round_pieces& cut, std::exception_ptr& failure) const {
        count_report<M> counted;
        if (ctx_.stop_requested() != 0) return stopped();
        try {
            for (std::uint64_t q = 0; q + 1 < cut.count; ++q) {
                const std::uint64_t from = cut.start(q);
                const std::uint64_t units = cut.start(q + 1) - from;
                const std::optional<carry> c = range_carry(from + part_start(units, rank_),
                                                           from + part_start(units, rank_ + 1));
                if (!c) return stopped();
                counted.parts.push_back(*c);
            }
        } catch (...) {
            failure = std::current_exception();
            counted.outcome = count_report<M>::state::failed;
            counted.parts.clear();
        }
        return counted;
    }

  private:
    static count_report<M> stopped() {
        count_report<M> r;
        r.outcome = count_report<M>::state::stopped;
        return r;
    }

    // Where part p of R of a piece of `units` units starts, from the piece's start.
    std::uint64_t part_start(std::uint64_t units, std::uint64_t p) const {
        return units / size_ * p + std::min(p, units % size_);
    }

    // Unit k's carry alone.
    carry carry_of(typename M::workspace& w, std::uint64_t k) const {
        if constexpr (counts_carries<M>) {
            return method_.count(k);
        } else {
            return method_.draw(w, k);
        }
    }

    // The carry of units [from, to) of one thread; false when a stop was
    // asked for meanwhile.
    bool thread_carry(std::uint64_t from, std::uint64_t to, std::optional<carry>& out) const {
        typename M::workspace w = method_.make_workspace();
        for (std::uint64_t k = from; k < to; ++k) {
            if (ctx_.stop_requested() != 0) return false;
            const carry own = carry_of(w, k);
            out = out ? method_.combine(*out, own) : own;
        }
        return true;
    }

    // The carry of units [a, b), found by the threads in contiguous shares;
    // none when a stop was asked for meanwhile.
    std::optional<carry> range_carry(std::uint64_t a, std::uint64_t b) const {
        if (a == b) return carry{};
        const std::uint64_t T = std::min(threads_, b - a);
        const std::uint64_t share = (b - a + T - 1) / T;
        std::vector<std::optional<carry>> parts(T);
        std::vector<std::exception_ptr> failures(T);
        std::atomic<bool> stopped{false};
        const auto count = [&](std::uint64_t t) {
            try {
                const std::uint64_t from = a + t * share;
                if (!thread_carry(from, std::min(b, from + share), parts[t])) stopped.store(true);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        };
        std::vector<std::thread> workers;
        workers.reserve(T - 1);
        try {
            for (std::uint64_t t = 1; t < T; ++t)
                workers.emplace_back(count, t);
        } catch (...) {
            for (std::thread& th : workers)
                th.join();
            throw;
        }
        count(0);
        for (std::thread& th : workers)
            th.join();
        std::optional<carry> all;
        for (std::uint64_t t = 0; t < T; ++t) {
            if (failures[t]) std::rethrow_exception(failures[t]);
            if (parts[t]) all = all ? method_.combine(*all, *parts[t]) : *parts[t];
        }
        if (stopped.load()) return std::nullopt;
        return all ? *all : carry{};
    }

    const M& method_;
    const context& ctx_;
    std::uint64_t threads_;
    std::uint64_t rank_;
    std::uint64_t size_;
};

}  // namespace quorbel::run
