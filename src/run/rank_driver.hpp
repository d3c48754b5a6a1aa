// A whole run shared by the ranks of a job, with the same result, bit for
// bit, as one process: the run goes in rounds, and round j gives rank r the
// block of M units [K + r·M, K + (r + 1)·M), where K is the units done before
// it. A unit's place depends on the carry of every unit before it, so a round
// has two passes: each rank draws its block only for its carry (the count
// pass), the ranks exchange those carries, and each then runs its block on a
// bounded unit_runner started from the carry before it. The ranks exchange
// the blocks' reports, and rank 0 merges them in rank order, exactly as the
// units would have merged in one process: it alone prints, asks the run
// policy (run_policy.hpp) about the target and the saves, and decides, and
// every rank takes its decision. M never changes a result; rank 0 sizes it so
// that a round takes about half a second, which keeps the exchanges a few a
// second at most. The messages are those of rank_messages.hpp. Relies on
// run::ranks only, never on MPI itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "run/context.hpp"
#include "run/progress.hpp"
#include "run/rank_messages.hpp"
#include "run/ranks.hpp"
#include "run/run_policy.hpp"
#include "run/run_watch.hpp"
#include "run/runner.hpp"
#include "run/status_line.hpp"

namespace quorbel::run {

// The wall time a round aims at.
inline constexpr std::chrono::milliseconds round_goal{500};

template <ranked_method M>
class rank_driver {
  public:
    using carry = typename M::carry;
    using clock = std::chrono::steady_clock;

    rank_driver(const M& method, context& ctx, ranks& job, const drive_options& options)
        : method_(method), ctx_(ctx), job_(job), policy_(method, options), codec_(method) {
        quiet_.verbose = false;
        quiet_.stop = ctx.stop;
    }

    drive_result<M> run() {
        position<M> pos = policy_.start();
        const bool first = job_.rank() == 0;
        done_at_start_ = method_.samples_through(pos.through);
        status_line line(status_terminal(first && policy_.options().status, ctx_));
        progress_line progress(method_.samples(), ctx_);
        progress.advance(done_at_start_);
        if (policy_.options().report_only) return {run_outcome::finished, pos};
        // The first save, by rank 0, before any work: every rank learns how
        // it went.
        {
            save_report saved;
            std::vector<std::uint8_t> said;
            if (first) {
                saved.error = policy_.first_save(pos);
                said = codec_.encode(saved);
            }
            job_.broadcast(said, 0);
            if (!first && !codec_.decode(said, saved)) throw rank_failed(0);
            if (saved.error != 0) throw checkpoint_failed(saved.error, true);
        }
        if (policy_.ends_at_start(pos)) return {run_outcome::finished, pos, 0};
        t0_ = clock::now();
        policy_.saved_at(t0_);
        // Enough units for every thread to start with a few; the ranks agree
        // on it, whatever their own thread counts, or their blocks would
        // overlap.
        std::uint64_t share = 4 * static_cast<std::uint64_t>(job_.max(threads()));

        for (;;) {
            const round r = play_round(pos, share);
            decision<M> d;
            std::vector<std::uint8_t> said;
            if (first) {
                d = decide(r, pos, progress, line, share);
                said = codec_.encode(d);
            }
            job_.broadcast(said, 0);
            if (!first && !codec_.decode(said, d)) throw rank_failed(0);
            pos = d.reached;
            share = d.share;
            switch (d.what) {
                case verdict::go:
                    continue;
                case verdict::finished:
                    return {run_outcome::finished, pos, d.value};
                case verdict::stopped:
                    ctx_.job_stop = d.value;
                    return {run_outcome::stopped, pos};
                case verdict::lost:
                    throw output_lost{};
                case verdict::save_failed:
                    throw checkpoint_failed(d.value);
                case verdict::failed:
                    if (r.failure) std::rethrow_exception(r.failure);
                    throw rank_failed(d.value);
            }
            throw rank_failed(0);
        }
    }

  private:
    // A round as this rank saw it: its own failure, if any, the first rank
    // that failed or sent a damaged count report, whether one stopped in its
    // count pass, and every rank's block report as sent.
    struct round {
        std::exception_ptr failure;
        int failed_rank = -1;
        bool count_stopped = false;
        std::vector<std::vector<std::uint8_t>> blocks;
        clock::time_point start;
    };

    int threads() const { return std::max(policy_.options().threads, 1); }

    round play_round(const position<M>& pos, std::uint64_t share) {
        round out;
        out.start = clock::now();
        const auto r = static_cast<std::uint64_t>(job_.rank());
        const std::uint64_t a = pos.units + r * share;
        const std::vector<std::vector<std::uint8_t>> counts =
            job_.all_gather(codec_.encode(count_pass(pos, share, out.failure)));
        const carry before = read_counts(counts, pos, out);

        // The full pass, then every block's report to every rank.
        block_report<M> mine;
        if (out.failed_rank < 0 && !out.count_stopped) {
            try {
                run_block(a, a + share, before, mine);
            } catch (...) {
                out.failure = std::current_exception();
                mine = {};
            }
        }
        mine.failed = static_cast<bool>(out.failure);
        mine.stop = ctx_.stop_requested();
        out.blocks = job_.all_gather(codec_.encode(mine));
        return out;
    }

    // The count pass: the carries of the blocks of ranks 0 … R − 2, which the
    // later ranks start after, drawn by every rank alike: rank r draws the
    // r-th of R parts of each.
    count_report<M> count_pass(const position<M>& pos, std::uint64_t share,
                               std::exception_ptr& failure) const {
        const auto r = static_cast<std::uint64_t>(job_.rank());
        const auto R = static_cast<std::uint64_t>(job_.size());
        count_report<M> counted;
        if (ctx_.stop_requested() != 0) {
            counted.outcome = count_report<M>::state::stopped;
            return counted;
        }
        try {
            for (std::uint64_t q = 0; q + 1 < R; ++q) {
                const std::uint64_t from = pos.units + q * share;
                const std::optional<carry> c =
                    range_carry(from + part_start(share, r, R), from + part_start(share, r + 1, R));
                if (!c) {
                    counted.outcome = count_report<M>::state::stopped;
                    counted.parts.clear();
                    return counted;
                }
                counted.parts.push_back(*c);
            }
        } catch (...) {
            failure = std::current_exception();
            counted.outcome = count_report<M>::state::failed;
            counted.parts.clear();
        }
        return counted;
    }

    // Every rank reads every count report alike, so all agree on what
    // follows: the first rank that failed or sent a damaged report, whether
    // one stopped, and otherwise the carry before this rank's block.
    carry read_counts(const std::vector<std::vector<std::uint8_t>>& counts, const position<M>& pos,
                      round& out) const {
        const auto r = static_cast<std::uint64_t>(job_.rank());
        const auto R = static_cast<std::uint64_t>(job_.size());
        std::vector<count_report<M>> reports(R);
        for (std::uint64_t q = 0; q < R && out.failed_rank < 0; ++q) {
            count_report<M>& c = reports[q];
            if (!codec_.decode(counts[q], c) || c.outcome == count_report<M>::state::failed ||
                (c.outcome == count_report<M>::state::counted && c.parts.size() != R - 1)) {
                out.failed_rank = static_cast<int>(q);
            } else if (c.outcome == count_report<M>::state::stopped) {
                out.count_stopped = true;
            }
        }
        carry before = pos.through;
        if (out.failed_rank >= 0 || out.count_stopped) return before;
        for (std::uint64_t q = 0; q < r; ++q)
            for (std::uint64_t part = 0; part < R; ++part)
                before = method_.combine(before, reports[part].parts[q]);
        return before;
    }

    // Where part p of R of a block of `units` units starts, from the block's start.
    static std::uint64_t part_start(std::uint64_t units, std::uint64_t p, std::uint64_t R) {
        return units / R * p + std::min(p, units % R);
    }

    // The carry of units [a, b), drawn by the threads in contiguous shares;
    // none when a stop was asked for meanwhile.
    std::optional<carry> range_carry(std::uint64_t a, std::uint64_t b) const {
        if (a == b) return carry{};
        const auto T = std::min(static_cast<std::uint64_t>(threads()), b - a);
        const std::uint64_t share = (b - a + T - 1) / T;
        std::vector<std::optional<carry>> parts(T);
        std::vector<std::exception_ptr> failures(T);
        std::atomic<bool> stopped{false};
        const auto count = [&](std::uint64_t t) {
            try {
                typename M::workspace w = method_.make_workspace();
                const std::uint64_t from = a + t * share;
                const std::uint64_t to = std::min(b, from + share);
                for (std::uint64_t k = from; k < to; ++k) {
                    if (ctx_.stop_requested() != 0) {
                        stopped.store(true);
                        return;
                    }
                    const carry own = method_.draw(w, k);
                    parts[t] = parts[t] ? method_.combine(*parts[t], own) : own;
                }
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

    void run_block(std::uint64_t a, std::uint64_t b, const carry& before, block_report<M>& res) {
        position<M> start;
        start.units = a;
        start.through = before;
        position<M> before_last = start;
        const bool strides = policy_.options().target > 0.0;
        // The runner reports every unit of the prefix but the block's last.
        unit_runner<M> runner(
            method_, quiet_, threads(), start,
            [&](const position<M>& p) {
                before_last = p;
                if (strides && p.units % target_stride == 0) res.strides.push_back(p);
                return false;
            },
            b);
        res.ran = true;
        res.stopped = runner.run() == run_outcome::stopped;
        res.reached = runner.reached();
        if (method_.samples_through(res.reached.through) >= method_.samples()) {
            res.before_last = before_last;
        }
    }

    // The prefix before a block followed by a position within it.
    static position<M> joined(const position<M>& prefix, const position<M>& within) {
        position<M> p;
        p.units = within.units;
        p.through = within.through;
        p.total = prefix.total;
        p.total.merge(within.total);
        return p;
    }

    // Rank 0: merges the blocks in rank order, prints, saves and says what
    // every rank does next, with the position that the job has reached.
    decision<M> decide(const round& r, const position<M>& pos, progress_line& progress,
                       status_line& line, std::uint64_t share) {
        int failed_rank = r.failed_rank;
        std::int32_t stop = 0;
        std::vector<block_report<M>> blocks(r.blocks.size());
        for (std::size_t q = 0; q < blocks.size(); ++q) {
            const bool read = codec_.decode(r.blocks[q], blocks[q]);
            if ((!read || blocks[q].failed) && failed_rank < 0) failed_rank = static_cast<int>(q);
            if (read) stop = std::max(stop, blocks[q].stop);
        }
        merged m;
        m.next = pos;
        if (r.count_stopped) {
            m.what = verdict::stopped;
        } else if (failed_rank < 0) {
            m = merge_blocks(blocks, pos);
        }
        if (m.what == verdict::go && stop != 0) m.what = verdict::stopped;
        if (m.what == verdict::stopped) m.to_save = m.next;

        decision<M> d;
        d.value = stop;
        const auto now = clock::now();
        if (failed_rank >= 0) {
            d.what = verdict::failed;
            d.value = failed_rank;
            d.reached = pos;
        } else {
            d.what = conclude(m, progress, line, now, d.value);
            d.reached = m.next;
        }
        d.share = next_share(share, now - r.start);
        return d;
    }

    // The blocks merged in rank order after pos: where the job has reached,
    // whether it ends there (at a target, at the end of its samples, or by a
    // stop within a block), and what it then saves.
    struct merged {
        verdict what = verdict::go;
        position<M> next;
        position<M> to_save;
    };
    merged merge_blocks(const std::vector<block_report<M>>& blocks, const position<M>& pos) const {
        merged m;
        m.next = pos;
        for (const block_report<M>& block : blocks) {
            const position<M> prefix = m.next;
            for (const position<M>& p : block.strides) {
                if (const position<M> whole = joined(prefix, p); policy_.meets_target(whole)) {
                    m.next = whole;
                    m.to_save = whole;
                    m.what = verdict::finished;
                    return m;
                }
            }
            m.next = joined(prefix, block.reached);
            if (block.before_last) {
                m.to_save = policy_.at_end(true, m.next, joined(prefix, *block.before_last));
                m.what = verdict::finished;
            } else if (block.stopped) {
                m.what = verdict::stopped;
            } else if (policy_.meets_target(m.next)) {
                m.to_save = m.next;
                m.what = verdict::finished;
            }
            if (m.what != verdict::go) return m;
        }
        return m;
    }

    // Shows the job's progress, and saves when it ends or a save is due;
    // the verdict, with the errno of a failed save in value.
    verdict conclude(const merged& m, progress_line& progress, status_line& line,
                     clock::time_point now, std::int32_t& value) {
        verdict v = m.what;
        progress.advance(method_.samples_through(m.next.through));
        watch_run(method_, m.next, std::chrono::duration<double>(now - t0_).count(), done_at_start_,
                  policy_.options().target, &line, ctx_, next_line_);
        if (progress.lost()) {
            // The output is gone, the work is not: keep what is complete.
            line.clear();
            policy_.save(m.next);
            return verdict::lost;
        }
        if (v != verdict::go || policy_.save_due(now)) {
            if (v != verdict::finished) line.clear();
            const int e = policy_.save(v == verdict::go ? m.next : m.to_save);
            if (v == verdict::finished) {
                // The result stands; the failure is reported after it.
                value = e;
            } else if (e != 0) {
                v = verdict::save_failed;
                value = e;
            }
            policy_.saved_at(now);
        }
        if (v == verdict::finished) line.clear();
        return v;
    }

    // The next block size, from this round's time per unit.
    std::uint64_t next_share(std::uint64_t share, clock::duration took_time) const {
        const double took = std::chrono::duration<double>(took_time).count();
        const double goal = std::chrono::duration<double>(round_goal).count();
        std::uint64_t next = share * 8;
        if (took > 0.0 && goal / took < 8.0) {
            next = static_cast<std::uint64_t>(static_cast<double>(share) * goal / took);
        }
        return std::max<std::uint64_t>(next, static_cast<std::uint64_t>(threads()));
    }

    const M& method_;
    context& ctx_;
    ranks& job_;
    run_policy<M> policy_;
    rank_codec<M> codec_;
    context quiet_;
    std::int64_t done_at_start_ = 0;
    clock::time_point t0_;
    // Rank 0: the seconds into the run of the next verbose line of a target.
    double next_line_ = 60;
};

}  // namespace quorbel::run
