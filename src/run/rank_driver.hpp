// A whole run shared by the ranks of a job, with the same result, bit for
// bit, as one process: the run goes in rounds of `share` units a rank from
// K, the units done before it, cut into pieces (round_split.hpp). A round
// has two passes: the count pass (count_pass.hpp) finds the carry before
// every piece, and then each rank claims pieces, one at a time, and runs
// each on a bounded unit_runner started from the carry before it, until
// none is left. The ranks exchange what they ran, and rank 0 merges the
// pieces in unit order, exactly as the units would have merged in one
// process: it alone prints, asks the run policy (run_policy.hpp) about the
// target and the saves, sizes the next round and decides, and every rank
// takes its decision. The messages are those of rank_messages.hpp. Relies
// on run::ranks only, never on MPI itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "run/block_merge.hpp"
#include "run/context.hpp"
#include "run/count_pass.hpp"
#include "run/progress.hpp"
#include "run/rank_messages.hpp"
#include "run/ranks.hpp"
#include "run/round_split.hpp"
#include "run/run_policy.hpp"
#include "run/run_watch.hpp"
#include "run/runner.hpp"
#include "run/status_line.hpp"

namespace quorbel::run {

template <ranked_method M>
class rank_driver {
  public:
    using carry = typename M::carry;
    using clock = std::chrono::steady_clock;

    rank_driver(const M& method, context& ctx, ranks& job, const drive_options& options)
        : method_(method),
          ctx_(ctx),
          job_(job),
          policy_(method, options),
          codec_(method),
          counter_(method, ctx, threads(), job.rank(), job.size()) {
        quiet_.verbose = false;
        quiet_.stop = ctx.stop;
    }

    drive_result<M> run() {
        position<M> pos = policy_.start();
        done_at_start_ = method_.samples_through(pos.through);
        shown_at_start_ = shown_count_of(method_, pos, policy_.options().target).done;
        // A report runs nothing: no progress and no status line.
        if (policy_.options().report_only) return {run_outcome::finished, pos};
        if (status_in_place_of_percentages(policy_.options(), ctx_)) ctx_.percentages = false;
        status_line line(status_terminal(first() && policy_.options().status, ctx_));
        progress_line progress(method_.samples(), ctx_);
        progress.advance(done_at_start_);
        first_save(pos);
        if (policy_.ends_at_start(pos)) return {run_outcome::finished, pos, 0};
        t0_ = clock::now();
        policy_.saved_at(t0_);
        // Enough units for every thread to start with a few; the ranks agree
        // on it, whatever their own thread counts, or their pieces would
        // differ.
        least_ = static_cast<std::uint64_t>(job_.max(threads()));
        std::uint64_t share = 4 * least_;
        for (;;) {
            const round r = play_round(pos, share);
            decision<M> d;
            if (first()) d = decide(r, pos, progress, line, share);
            take(d);
            pos = d.reached;
            share = d.share;
            if (d.what != verdict::go) return finish(d, r);
        }
    }

  private:
    // A round as this rank saw it: its pieces, its own failure, if any, the
    // first rank that failed or sent a damaged count report, whether one
    // stopped in its count pass, and every rank's block report as sent.
    struct round {
        round_pieces cut;
        std::exception_ptr failure;
        int failed_rank = -1;
        bool count_stopped = false;
        std::vector<std::vector<std::uint8_t>> blocks;
        clock::time_point start;
    };

    bool first() const { return job_.rank() == 0; }
    int threads() const { return std::max(policy_.options().threads, 1); }

    // Rank 0's message to every rank, which the others read.
    template <class Message>
    void take(Message& m) {
        std::vector<std::uint8_t> said;
        if (first()) said = codec_.encode(m);
        job_.broadcast(said, 0);
        if (!first() && !codec_.decode(said, m)) throw rank_failed(0);
    }

    // The first save, by rank 0, before any work: every rank learns how it
    // went.
    void first_save(const position<M>& pos) {
        save_report saved;
        if (first()) saved.error = policy_.first_save(pos);
        take(saved);
        if (saved.error != 0) throw checkpoint_failed(saved.error, true);
    }

    // What every rank does once a decision ends the job.
    drive_result<M> finish(const decision<M>& d, const round& r) {
        switch (d.what) {
            case verdict::finished:
                return {run_outcome::finished, d.reached, d.value};
            case verdict::stopped:
                ctx_.job_stop = d.value;
                return {run_outcome::stopped, d.reached};
            case verdict::lost:
                throw output_lost{};
            case verdict::save_failed:
                throw checkpoint_failed(d.value);
            case verdict::failed:
                if (r.failure) std::rethrow_exception(r.failure);
                throw rank_failed(d.value);
            case verdict::go:
                break;
        }
        throw rank_failed(0);
    }

    round play_round(const position<M>& pos, std::uint64_t share) {
        round out;
        out.start = clock::now();
        out.cut = cut_round(pos.units, share, static_cast<std::uint64_t>(job_.size()), least_);
        const std::vector<std::vector<std::uint8_t>> counts =
            job_.all_gather(codec_.encode(counter_.count(out.cut, out.failure)));
        const std::vector<carry> before = read_counts(counts, pos, out);

        // The full pass, then what every rank ran to every rank.
        block_report<M> mine;
        if (out.failed_rank < 0 && !out.count_stopped) {
            mine.ran = true;
            try {
                run_pieces(out.cut, before, mine);
            } catch (...) {
                out.failure = std::current_exception();
                mine = {};
                // The others need not run what this rank will not report.
                job_.claim(out.cut.count);
            }
        }
        mine.failed = static_cast<bool>(out.failure);
        mine.stop = ctx_.stop_requested();
        out.blocks = job_.all_gather(codec_.encode(mine));
        // Every rank has claimed its last piece of the round, and none
        // claims again before rank 0's decision.
        if (first()) job_.reset_claims();
        return out;
    }

    // Every rank reads every count report alike, so all agree on what
    // follows: the first rank that failed or sent a damaged report, whether
    // one stopped, and otherwise the carry before every piece.
    std::vector<carry> read_counts(const std::vector<std::vector<std::uint8_t>>& counts,
                                   const position<M>& pos, round& out) const {
        const auto R = static_cast<std::uint64_t>(job_.size());
        const std::uint64_t counted = out.cut.count - 1;
        std::vector<count_report<M>> reports(R);
        for (std::uint64_t q = 0; q < R && out.failed_rank < 0; ++q) {
            count_report<M>& c = reports[q];
            if (!codec_.decode(counts[q], c) || c.outcome == count_report<M>::state::failed ||
                (c.outcome == count_report<M>::state::counted && c.parts.size() != counted)) {
                out.failed_rank = static_cast<int>(q);
            } else if (c.outcome == count_report<M>::state::stopped) {
                out.count_stopped = true;
            }
        }
        std::vector<carry> before(1, pos.through);
        if (out.failed_rank >= 0 || out.count_stopped) return before;
        before.reserve(out.cut.count);
        for (std::uint64_t i = 0; i < counted; ++i) {
            carry c = before.back();
            for (std::uint64_t part = 0; part < R; ++part)
                c = method_.combine(c, reports[part].parts[i]);
            before.push_back(c);
        }
        return before;
    }

    // Claims and runs pieces until the round has none left, or a stop ends
    // one; a rank that stops takes every piece left, so that the others end
    // the round at once.
    void run_pieces(const round_pieces& cut, const std::vector<carry>& before,
                    block_report<M>& res) {
        for (;;) {
            if (ctx_.stop_requested() != 0) {
                job_.claim(cut.count);
                return;
            }
            const std::uint64_t i = job_.claim(1);
            if (i >= cut.count) return;
            piece_report<M>& p = res.pieces.emplace_back();
            p.index = i;
            run_piece(cut.start(i), cut.start(i + 1), before[i], p);
            if (p.stopped) {
                job_.claim(cut.count);
                return;
            }
        }
    }

    void run_piece(std::uint64_t a, std::uint64_t b, const carry& before, piece_report<M>& res) {
        position<M> start;
        start.units = a;
        start.through = before;
        position<M> before_last = start;
        const bool strides = policy_.options().target > 0.0;
        // The runner reports every unit of the prefix but the piece's last.
        unit_runner<M> runner(
            method_, quiet_, threads(), start,
            [&](const position<M>& p) {
                before_last = p;
                if (strides && p.units % target_stride == 0) res.strides.push_back(p);
                return false;
            },
            b);
        res.stopped = runner.run() == run_outcome::stopped;
        res.reached = runner.reached();
        if (method_.samples_through(res.reached.through) >= method_.samples()) {
            res.before_last = before_last;
        }
    }

    // Rank 0: merges the pieces in unit order, prints, saves and says what
    // every rank does next, with the position that the job has reached.
    decision<M> decide(const round& r, const position<M>& pos, progress_line& progress,
                       status_line& line, std::uint64_t share) {
        blocks_read<M> b = read_blocks(codec_, r.blocks, r.failed_rank, r.cut);
        merged<M> m;
        m.next = pos;
        if (r.count_stopped) {
            m.what = verdict::stopped;
        } else if (b.failed_rank < 0) {
            m = merge_blocks(policy_, b, pos);
            // A piece claimed and never reported, with no stop: the reports
            // disagree, and the job cannot say whose is wrong.
            if (m.gap) b.failed_rank = 0;
        }
        if (m.what == verdict::go && b.stop != 0) m.what = verdict::stopped;
        if (m.what == verdict::stopped) m.to_save = m.next;

        decision<M> d;
        d.value = b.stop;
        const auto now = clock::now();
        if (b.failed_rank >= 0) {
            d.what = verdict::failed;
            d.value = b.failed_rank;
            d.reached = pos;
        } else {
            d.what = conclude(m, progress, line, now, d.value);
            d.reached = m.next;
        }
        d.share =
            next_share(share, pace(r, d.reached), static_cast<std::uint64_t>(job_.size()), least_);
        return d;
    }

    // Rank 0: how the round went, to size the next: its time, and the units
    // the run still needs at the pace of those done.
    round_pace pace(const round& r, const position<M>& reached) const {
        round_pace p;
        p.seconds = std::chrono::duration<double>(clock::now() - r.start).count();
        const std::int64_t done = method_.samples_through(reached.through);
        if (done > 0 && done < method_.samples()) {
            p.units_left = static_cast<double>(method_.samples() - done) *
                           static_cast<double>(reached.units) / static_cast<double>(done);
        }
        return p;
    }

    // Shows the job's progress, and saves when it ends or a save is due;
    // the verdict, with the errno of a failed save in value.
    verdict conclude(const merged<M>& m, progress_line& progress, status_line& line,
                     clock::time_point now, std::int32_t& value) {
        verdict v = m.what;
        progress.advance(method_.samples_through(m.next.through));
        watch_run(method_, m.next, std::chrono::duration<double>(now - t0_).count(),
                  shown_at_start_, policy_.options().target, &line, ctx_, next_line_);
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

    const M& method_;
    context& ctx_;
    ranks& job_;
    run_policy<M> policy_;
    rank_codec<M> codec_;
    count_pass<M> counter_;
    context quiet_;
    std::int64_t done_at_start_ = 0;
    std::int64_t shown_at_start_ = 0;  // the status line's count
    std::uint64_t least_ = 1;          // the most threads of any rank
    clock::time_point t0_;
    // Rank 0: the seconds into the run of the next verbose line of a target.
    double next_line_ = 60;
};

}  // namespace quorbel::run
