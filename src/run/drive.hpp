// A whole run of a method in one process, on the runner's threads: the run
// policy (run_policy.hpp) asked after every unit of the completed prefix,
// and a status line on a terminal. A save copies the position under the
// runner's lock and writes it after the lock is released, so that no thread
// waits on the file system to claim its next unit. A job of several ranks is
// driven by rank_driver.hpp instead, with the same policy.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "run/context.hpp"
#include "run/run_policy.hpp"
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
        // A run saved where it met its target ends there again, once its
        // progress is shown.
        std::uint64_t end = unit_runner<M>::none;
        if (policy_.ends_at_start(start)) {
            end = start.units;
            target_reached_ = true;
        }
        done_at_start_ = method_.samples_through(start.through);
        ctx_.samples_asked.store(method_.samples(), std::memory_order_relaxed);
        status_line line(policy_.options().status ? terminal_or_null(ctx_.err) : nullptr);
        status_ = &line;
        t0_ = std::chrono::steady_clock::now();
        policy_.saved_at(t0_);

        unit_runner<M> runner(
            method_, ctx_, policy_.options().threads, start,
            [this](const position<M>& p) { return observe(p); }, end, [this] { write_pending(); });
        drive_result<M> r;
        r.outcome = runner.run();
        line.clear();
        status_ = nullptr;
        r.reached = runner.reached();
        policy_.save(policy_.at_end(r.outcome == run_outcome::finished && !target_reached_,
                                    r.reached, saved_));
        return r;
    }

  private:
    // After every unit of the completed prefix but the last, under the
    // runner's lock.
    bool observe(const position<M>& p) {
        saved_ = p;
        ctx_.samples_done.store(method_.samples_through(p.through), std::memory_order_relaxed);
        ctx_.samples_done.store(method_.samples_through(p.through), std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        if (status_ != nullptr) {
            status_->update(method_.samples_through(p.through), method_.samples(),
                            std::chrono::duration<double>(now - t0_).count(), done_at_start_);
        }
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
        if (p) policy_.save(*p);
    }

    const M& method_;
    context& ctx_;
    run_policy<M> policy_;
    position<M> saved_;
    std::int64_t done_at_start_ = 0;
    status_line* status_ = nullptr;
    std::chrono::steady_clock::time_point t0_;
    bool target_reached_ = false;
    std::mutex write_mutex_;
    std::mutex pending_mutex_;
    std::optional<position<M>> pending_;
};

}  // namespace quorbel::run
