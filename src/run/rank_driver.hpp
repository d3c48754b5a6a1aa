// A whole run shared by the ranks of a job, with the same result, bit for
// bit, as one process: the run goes in rounds, and round j gives rank r the
// block of M units [K + r·M, K + (r + 1)·M), where K is the units done before
// it. A unit's place depends on the carry of every unit before it, so a round
// has two passes: each rank draws its block only for its carry (the count
// pass), the ranks exchange those carries, and each then runs its block on a
// bounded unit_runner started from the carry before it. The ranks exchange
// the blocks' tallies, and rank 0 merges them in rank order, exactly as the
// units would have merged in one process: it alone prints, tests the target
// at every 16th unit, saves checkpoints and decides, and every rank takes its
// decision. M never changes a result; rank 0 sizes it so that a round takes
// about half a second, which keeps the exchanges a few a second at most.
// Relies on run::ranks only, never on MPI itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "run/bytes.hpp"
#include "run/drive.hpp"
#include "run/progress.hpp"
#include "run/ranks.hpp"
#include "run/runner.hpp"
#include "run/status_line.hpp"

namespace quorbel::run {

// Another rank of the job failed (no memory, no threads); this one ends too.
struct rank_failed : std::runtime_error {
    int rank;
    explicit rank_failed(int r) : std::runtime_error("rank failed"), rank(r) {}
};

// The wall time a round aims at.
inline constexpr std::chrono::milliseconds round_goal{500};

template <ranked_method M>
class rank_driver {
  public:
    using carry = typename M::carry;
    using tally = typename M::tally;

    rank_driver(const M& method, context& ctx, const drive_options& options)
        : method_(method), ctx_(ctx), options_(options), job_(*ctx.job) {
        quiet_.verbose = false;
        quiet_.stop = ctx.stop;
    }

    drive_result<M> run() {
        position<M> pos = start_of(method_, options_);
        const bool first = job_.rank() == 0;
        const std::int64_t done_at_start = method_.samples_through(pos.through);
        status_line line(status_terminal(first && options_.status, ctx_));
        progress_line progress(method_.samples(), ctx_);
        progress.advance(done_at_start);
        if (options_.report_only) return {run_outcome::finished, pos};
        // The first save, by rank 0, before any work: every rank learns its
        // outcome.
        {
            std::vector<std::uint8_t> saved;
            if (first) put_i32(saved, first_save(options_, [&] { return save(pos); }));
            job_.broadcast(saved, 0);
            byte_reader in(saved);
            std::int32_t e = 0;
            if (!in.get_i32(e)) throw rank_failed(0);
            if (e != 0) throw checkpoint_failed(e, true);
        }
        // A run saved where it met its target ends there again.
        if (pos.units % target_stride == 0 && pos.units > 0 && reaches_target(pos)) {
            return {run_outcome::finished, pos, 0};
        }
        const auto t0 = std::chrono::steady_clock::now();
        auto last_save = t0;
        // Enough units for every thread to start with a few; the ranks agree
        // on it, whatever their own thread counts, or their blocks would
        // overlap.
        std::uint64_t share =
            4 * static_cast<std::uint64_t>(job_.max(std::max(options_.threads, 1)));

        for (;;) {
            const auto round_start = std::chrono::steady_clock::now();
            const auto r = static_cast<std::uint64_t>(job_.rank());
            const auto R = static_cast<std::uint64_t>(job_.size());
            const std::uint64_t a = pos.units + r * share;
            const std::uint64_t b = a + share;

            // The count pass: no later rank needs the last rank's carry.
            std::vector<std::uint8_t> mine;
            std::exception_ptr failure;
            if (r + 1 < R) {
                try {
                    method_.save_carry(block_carry(a, b), mine);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            put_u8(mine, failure ? 1 : 0);
            std::vector<std::vector<std::uint8_t>> carries = job_.all_gather(mine);
            carry before = pos.through;
            bool counted = true;
            for (std::uint64_t q = 0; q < r; ++q) {
                const std::vector<std::uint8_t>& c = carries[q];
                const std::uint8_t* at = c.data();
                carry own{};
                if (c.empty() || c.back() != 0 ||
                    !method_.load_carry(at, c.data() + c.size(), own)) {
                    counted = false;
                    break;
                }
                before = method_.combine(before, own);
            }

            // The full pass, then every block's result to every rank.
            block_result res;
            if (counted && !failure) {
                try {
                    res = run_block(a, b, before);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            mine.clear();
            put_u8(mine, failure || !counted ? 1 : 0);
            put_i32(mine, ctx_.stop_requested());
            if (!failure && counted) put_block(res, mine);
            const std::vector<std::vector<std::uint8_t>> blocks = job_.all_gather(mine);

            std::vector<std::uint8_t> said;
            if (first) {
                said = decide(blocks, pos, progress, line, t0, done_at_start, last_save,
                              round_start, share);
            }
            job_.broadcast(said, 0);

            byte_reader in(said);
            std::uint8_t kind = 0;
            std::int32_t value = 0;
            std::uint64_t next_m = 0;
            in.get_u8(kind);
            in.get_i32(value);
            in.get_u64(next_m);
            const std::uint8_t* at = said.data() + in.position();
            if (!get_position(at, said.data() + said.size(), pos)) throw rank_failed(0);
            share = std::max<std::uint64_t>(next_m, 1);
            switch (static_cast<verdict>(kind)) {
                case verdict::go:
                    continue;
                case verdict::finished:
                    // value: the errno of the final save, or 0.
                    return {run_outcome::finished, pos, value};
                case verdict::stopped:
                    ctx_.job_stop = value;
                    return {run_outcome::stopped, pos};
                case verdict::lost:
                    throw output_lost{};
                case verdict::save_failed:
                    throw checkpoint_failed(value);
                case verdict::failed:
                    if (failure) std::rethrow_exception(failure);
                    throw rank_failed(value);
            }
            throw rank_failed(0);
        }
    }

  private:
    enum class verdict : std::uint8_t { go, finished, stopped, lost, save_failed, failed };

    // What a rank's block came to: where its completed prefix reached (its
    // tally is the block's own), the position before its last unit when the
    // run's samples end in it, and the positions at every 16th unit when a
    // target is to be tested.
    struct block_result {
        bool stopped = false;
        bool ended = false;
        position<M> reached;
        position<M> before_last;
        std::vector<position<M>> strides;
    };

    // The carry of units [a, b), drawn by the threads in contiguous shares.
    carry block_carry(std::uint64_t a, std::uint64_t b) const {
        const auto T = static_cast<std::uint64_t>(std::max(options_.threads, 1));
        const std::uint64_t share = (b - a + T - 1) / T;
        std::vector<std::optional<carry>> parts(T);
        std::vector<std::exception_ptr> failures(T);
        const auto count = [&](std::uint64_t t) {
            try {
                typename M::workspace w = method_.make_workspace();
                const std::uint64_t from = a + t * share;
                const std::uint64_t to = std::min(b, from + share);
                for (std::uint64_t k = from; k < to; ++k) {
                    const carry own = method_.draw(w, k);
                    parts[t] = parts[t] ? method_.combine(*parts[t], own) : own;
                }
            } catch (...) {
                failures[t] = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(T - 1);
        try {
            for (std::uint64_t t = 1; t < T; ++t)
                threads.emplace_back(count, t);
        } catch (...) {
            for (std::thread& th : threads)
                th.join();
            throw;
        }
        count(0);
        for (std::thread& th : threads)
            th.join();
        std::optional<carry> all;
        for (std::uint64_t t = 0; t < T; ++t) {
            if (failures[t]) std::rethrow_exception(failures[t]);
            if (parts[t]) all = all ? method_.combine(*all, *parts[t]) : *parts[t];
        }
        return all ? *all : carry{};
    }

    block_result run_block(std::uint64_t a, std::uint64_t b, const carry& before) {
        block_result res;
        position<M> start;
        start.units = a;
        start.through = before;
        res.before_last = start;
        const bool strides = options_.target > 0.0;
        // The runner reports every unit of the prefix but the block's last.
        unit_runner<M> runner(
            method_, quiet_, options_.threads, start,
            [&](const position<M>& p) {
                res.before_last = p;
                if (strides && p.units % target_stride == 0) {
                    res.strides.push_back(p);
                }
                return false;
            },
            b);
        res.stopped = runner.run() == run_outcome::stopped;
        res.reached = runner.reached();
        res.ended = method_.samples_through(res.reached.through) >= method_.samples();
        return res;
    }

    void put_position(const position<M>& p, std::vector<std::uint8_t>& out) const {
        put_u64(out, p.units);
        method_.save_carry(p.through, out);
        method_.save_tally(p.total, out);
    }
    bool get_position(const std::uint8_t*& at, const std::uint8_t* end, position<M>& p) const {
        byte_reader in({at, end});
        if (!in.get_u64(p.units)) return false;
        at += in.position();
        return method_.load_carry(at, end, p.through) && method_.load_tally(at, end, p.total);
    }

    void put_block(const block_result& res, std::vector<std::uint8_t>& out) const {
        put_u8(out, res.stopped ? 1 : 0);
        put_u8(out, res.ended ? 1 : 0);
        put_position(res.reached, out);
        if (res.ended) put_position(res.before_last, out);
        put_u64(out, res.strides.size());
        for (const position<M>& p : res.strides)
            put_position(p, out);
    }

    // The prefix before a block followed by a position within it.
    position<M> joined(const position<M>& prefix, const position<M>& within) const {
        position<M> p;
        p.units = within.units;
        p.through = within.through;
        p.total = prefix.total;
        p.total.merge(within.total);
        return p;
    }

    bool reaches_target(const position<M>& p) const {
        return options_.target > 0.0 && method_.samples_through(p.through) < method_.samples() &&
               method_.relative_error(p) <= options_.target;
    }

    // Rank 0: merges the blocks in rank order, prints, saves and says what
    // every rank does next, with the position that the job has reached.
    std::vector<std::uint8_t> decide(const std::vector<std::vector<std::uint8_t>>& blocks,
                                     const position<M>& pos, progress_line& progress,
                                     status_line& line, std::chrono::steady_clock::time_point t0,
                                     std::int64_t done_at_start,
                                     std::chrono::steady_clock::time_point& last_save,
                                     std::chrono::steady_clock::time_point round_start,
                                     std::uint64_t share) const {
        std::int32_t stop = 0;
        int failed_rank = -1;
        for (std::size_t q = 0; q < blocks.size(); ++q) {
            byte_reader in(blocks[q]);
            std::uint8_t failed = 0;
            std::int32_t signal = 0;
            in.get_u8(failed);
            in.get_i32(signal);
            if ((failed != 0 || !in.ok()) && failed_rank < 0) failed_rank = static_cast<int>(q);
            stop = std::max(stop, signal);
        }
        position<M> next = pos;
        position<M> to_save;
        verdict v = verdict::go;
        for (std::size_t q = 0; failed_rank < 0 && q < blocks.size(); ++q) {
            const std::uint8_t* at = blocks[q].data() + 5;
            const std::uint8_t* end = blocks[q].data() + blocks[q].size();
            std::uint8_t flags[2] = {};
            position<M> reached;
            bool ok = end - at >= 2;
            if (ok) {
                flags[0] = at[0];
                flags[1] = at[1];
                at += 2;
                ok = get_position(at, end, reached);
            }
            position<M> before_last;
            if (ok && flags[1] != 0) ok = get_position(at, end, before_last);
            std::uint64_t strides = 0;
            if (ok) {
                byte_reader in({at, end});
                ok = in.get_u64(strides);
                at += in.position();
            }
            if (!ok) {
                failed_rank = static_cast<int>(q);
                break;
            }
            const position<M> prefix = next;
            for (std::uint64_t i = 0; i < strides && v == verdict::go; ++i) {
                position<M> p;
                if (!get_position(at, end, p)) {
                    failed_rank = static_cast<int>(q);
                    break;
                }
                if (const position<M> whole = joined(prefix, p); reaches_target(whole)) {
                    next = whole;
                    to_save = whole;
                    v = verdict::finished;
                }
            }
            if (v != verdict::go || failed_rank >= 0) break;
            next = joined(prefix, reached);
            if (flags[1] != 0) {
                // A finished run saves the prefix before its last unit, which
                // counted only the samples asked (as the single process does).
                to_save = joined(prefix, before_last);
                v = verdict::finished;
                break;
            }
            if (flags[0] != 0) {
                v = verdict::stopped;
                break;
            }
            if (next.units % target_stride == 0 && reaches_target(next)) {
                to_save = next;
                v = verdict::finished;
                break;
            }
        }
        if (v == verdict::go && stop != 0) v = verdict::stopped;
        if (v == verdict::stopped) to_save = next;

        std::int32_t value = stop;
        const auto now = std::chrono::steady_clock::now();
        if (failed_rank >= 0) {
            v = verdict::failed;
            value = failed_rank;
            next = pos;
        } else {
            progress.advance(method_.samples_through(next.through));
            watch_run(method_, next, std::chrono::duration<double>(now - t0).count(), done_at_start,
                      options_.target, &line, ctx_, next_line_);
            if (progress.lost()) {
                // The output is gone, the work is not: keep what is complete.
                v = verdict::lost;
                line.clear();
                save(next);
            } else if (v != verdict::go || now - last_save >= checkpoint_interval) {
                if (v == verdict::go) to_save = next;
                if (v != verdict::finished) line.clear();
                const int e = save(to_save);
                if (v == verdict::finished) {
                    // The result stands; the failure is reported after it.
                    value = e;
                } else if (e != 0) {
                    v = verdict::save_failed;
                    value = e;
                }
                last_save = now;
            }
            if (v == verdict::finished) line.clear();
        }

        // The next block size, from this round's time per unit.
        const double took = std::chrono::duration<double>(now - round_start).count();
        const double goal = std::chrono::duration<double>(round_goal).count();
        const auto least = static_cast<std::uint64_t>(std::max(options_.threads, 1));
        std::uint64_t next_m = share * 8;
        if (took > 0.0 && goal / took < 8.0) {
            next_m = static_cast<std::uint64_t>(static_cast<double>(share) * goal / took);
        }
        next_m = std::max(next_m, least);

        std::vector<std::uint8_t> said;
        put_u8(said, static_cast<std::uint8_t>(v));
        put_i32(said, value);
        put_u64(said, next_m);
        put_position(next, said);
        return said;
    }

    // Saves p as drive.hpp does; the errno, or 0.
    int save(const position<M>& p) const {
        if (options_.checkpoint_path.empty()) return 0;
        checkpoint c = options_.identity;
        c.units_done = p.units;
        c.samples_done = static_cast<std::uint64_t>(method_.samples_through(p.through));
        method_.save(p, c.payload);
        return write_checkpoint(options_.checkpoint_path, c);
    }

    const M& method_;
    context& ctx_;
    const drive_options& options_;
    ranks& job_;
    context quiet_;
    // Rank 0: the seconds into the run of the next verbose line of a target.
    mutable double next_line_ = 60;
};

}  // namespace quorbel::run
