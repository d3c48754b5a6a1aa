// A whole run of a method in one process, on the runner's threads: the run
// policy (run_policy.hpp) asked as the run starts (its first save), after
// every unit of the completed prefix and at its end (also when its output is
// lost), and a status line on a terminal. A save copies the position under the
// runner's lock and writes it after the lock is released, so that no thread
// waits on the file system to claim its next unit. A job of several ranks is
// driven by rank_driver.hpp instead, with the same policy.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "run/context.hpp"
#include "run/run_policy.hpp"
#include "run/run_watch.hpp"
#include "run/runner.hpp"
#include "run/status_line.hpp"

namespace quorbel::run {

template <driven_method M>
class driver {
  public:
    driver(const M& method, context& ctx, const drive_options& options)
        : method_(method), ctx_(ctx), policy_(method, options) {}

    drive_result<M> run() {
        const position<M> start = policy_.start();
        saved_ = start;
        if (const int e = policy_.first_save(start); e != 0) throw checkpoint_failed(e, true);
        // A run saved where it met its target ends there again, once its
        // progress is shown.
        std::uint64_t end = unit_runner<M>::none;
        if (policy_.ends_at_start(start)) {
            end = start.units;
            target_reached_ = true;
        }
        // A report runs nothing: no unit, no progress and no status line.
        if (policy_.options().report_only) {
            drive_result<M> r;
            r.reached = start;
            return r;
        }
        done_at_start_ = shown_count_of(method_, start, policy_.options().target).done;
        ctx_.samples_asked.store(method_.samples(), std::memory_order_relaxed);
        if (status_in_place_of_percentages(policy_.options(), ctx_)) ctx_.percentages = false;
        status_line line(status_terminal(policy_.options().status, ctx_));
        status_ = &line;
        t0_ = std::chrono::steady_clock::now();
        policy_.saved_at(t0_);

        unit_runner<M> runner(
            method_, ctx_, policy_.options().threads, start,
            [this](const position<M>& p) { return observe(p); }, end, [this] { write_pending(); });
        drive_result<M> r;
        try {
            r.outcome = runner.run();
        } catch (const output_lost&) {
            // The output is gone, the work is not: keep what is complete.
            line.clear();
            policy_.save(runner.reached());
            throw;
        }
        line.clear();
        status_ = nullptr;
        r.reached = runner.reached();
        // The watcher's last word: where the run ended, its last unit included.
        ctx_.samples_done.store(method_.samples_through(r.reached.through),
                                std::memory_order_relaxed);
        const int e = policy_.save(policy_.at_end(
            r.outcome == run_outcome::finished && !target_reached_, r.reached, saved_));
        if (e != 0 && r.outcome == run_outcome::stopped) throw checkpoint_failed(e);
        r.final_save_error = e;
        return r;
    }

  private:
    // After every unit of the completed prefix but the last, under the
    // runner's lock.
    bool observe(const position<M>& p) {
        saved_ = p;
        ctx_.samples_done.store(method_.samples_through(p.through), std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        watch(p, std::chrono::duration<double>(now - t0_).count());
        if (policy_.saves() && policy_.save_due(now)) {
            const std::lock_guard lock(pending_mutex_);
            pending_ = p;
            policy_.saved_at(now);
        }
        if (policy_.meets_target(p)) {
            target_reached_ = true;
            return true;
        }
        return false;
    }

    void watch(const position<M>& p, double t) {
        watch_run(method_, p, t, done_at_start_, policy_.options().target, status_, ctx_,
                  next_line_);
    }

    // Outside the runner's lock: writes the latest position the observer
    // handed over, if any. One thread writes at a time, so checkpoints
    // replace each other in the order of their positions.
    void write_pending() {
        if (!policy_.saves()) return;
        const std::lock_guard writing(write_mutex_);
        std::optional<position<M>> p;
        {
            const std::lock_guard lock(pending_mutex_);
            p.swap(pending_);
        }
        if (!p) return;
        if (const int e = policy_.save(*p); e != 0) throw checkpoint_failed(e);
    }

    const M& method_;
    context& ctx_;
    run_policy<M> policy_;
    position<M> saved_;
    std::int64_t done_at_start_ = 0;
    status_line* status_ = nullptr;
    std::chrono::steady_clock::time_point t0_;
    bool target_reached_ = false;
    double next_line_ = 60;  // seconds into the run of the next verbose line
    std::mutex write_mutex_;
    std::mutex pending_mutex_;
    std::optional<position<M>> pending_;
};

}  // namespace quorbel::run
