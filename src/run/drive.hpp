// A whole run of a method on the runner, with what keeps a long run safe:
// it starts from a saved position when asked, saves its completed prefix to
// a checkpoint as it starts (so that one exists from the first second, and a
// full disk is found before any work), every minute of wall time, when it
// ends, when a signal stops it and when its output is lost, tests a precision target at fixed
// units, and shows a status line on a terminal. None of it depends on what the method samples: the
// method saves and loads its own carry and tally, and says how precise a prefix is. In a job of
// several ranks the run is the rank driver's (rank_driver.hpp).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/checkpoint_file.hpp"
#include "run/context.hpp"
#include "run/estimate.hpp"
#include "run/ranks.hpp"
#include "run/request.hpp"
#include "run/runner.hpp"
#include "run/status_line.hpp"

namespace quorbel::run {

// What a method adds to unit_method to be driven: its carry and tally as
// bytes, and the error of a prefix relative to its value.
template <class M>
concept driven_method = unit_method<M> &&
    requires(const M& m, const position<M>& p, std::vector<std::uint8_t>& out,
             const std::uint8_t* at, position<M>& in) {
    {m.save(p, out)};
    { m.load(at, at, in) } -> std::same_as<bool>;
    { m.relative_error(p) } -> std::same_as<double>;
};

// What a method adds to be driven over the ranks of a job: a carry and a
// tally alone as bytes (a share of the run travels as its units, the carry
// through them and their own tally) and back, advancing `at`.
template <class M>
concept ranked_method = driven_method<M> &&
    requires(const M& m, const typename M::carry& c, const typename M::tally& t,
             std::vector<std::uint8_t>& out, const std::uint8_t*& at, const std::uint8_t* end,
             typename M::carry& c_in, typename M::tally& t_in) {
    {m.save_carry(c, out)};
    { m.load_carry(at, end, c_in) } -> std::same_as<bool>;
    {m.save_tally(t, out)};
    { m.load_tally(at, end, t_in) } -> std::same_as<bool>;
};

template <ranked_method M>
class rank_driver;

// A checkpoint that cannot be resumed from; the reason completes the message
// "Cannot resume from '%s': %s.".
struct checkpoint_refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A checkpoint could not be written: as the run started (nothing was
// computed), or during it (the last good one stays).
struct checkpoint_failed : std::runtime_error {
    int error_number;
    bool at_start;
    explicit checkpoint_failed(int e, bool start = false)
        : std::runtime_error("checkpoint failed"), error_number(e), at_start(start) {}
};

// What failed after a finished run's result was printed: the final save
// (the checkpoint then holds an earlier state) and the JSON document, each
// an errno or 0.
struct end_failed : std::runtime_error {
    int save_error;
    int json_error;
    end_failed(int save, int json)
        : std::runtime_error("end of run failed"), save_error(save), json_error(json) {}
};

// Throws end_failed when either output at the end of a run failed.
inline void check_end(int save_error, int json_error) {
    if (save_error != 0 || json_error != 0) throw end_failed(save_error, json_error);
}

struct drive_options {
    int threads = 1;
    std::string checkpoint_path;         // where to save the state; empty: nowhere
    const checkpoint* resume = nullptr;  // the state to start from, its identity checked
    checkpoint identity;                 // the run's method, order, dimension, seed, samples
    double target = 0.0;                 // the relative error to stop at; 0: none
    bool status = false;                 // show the status line, if standard error is a terminal
    bool report_only = false;            // the resumed state as it is: no unit is run
};

// Saves at most once a minute of wall time, and so at least every ten
// minutes of work whatever the thread count.
inline constexpr std::chrono::seconds checkpoint_interval{60};
// The target is tested after every 16th unit: the same seed and target then
// always stop at the same unit, whatever thread finished it.
inline constexpr std::uint64_t target_stride = 16;

// The options of a run of the named method as the command line asks for it;
// the status line is for the runs that save or report to a file.
inline drive_options drive_options_for(const request& r, const char* method) {
    drive_options o;
    o.threads = r.threads;
    o.checkpoint_path = r.checkpoint_path;
    o.resume = r.resume;
    o.identity = identity_of(r, method);
    o.target = r.target;
    o.status = !r.json_path.empty() || !r.checkpoint_path.empty() || r.target > 0.0;
    o.report_only = r.report_only;
    return o;
}

// Where a run starts: the first unit, or the checkpoint it resumes from,
// whose payload must be the method's and agree with its header.
template <driven_method M>
position<M> start_of(const M& method, const drive_options& options) {
    position<M> start;
    if (options.resume == nullptr) return start;
    const std::vector<std::uint8_t>& bytes = options.resume->payload;
    start.units = options.resume->units_done;
    if (!method.load(bytes.data(), bytes.data() + bytes.size(), start) ||
        static_cast<std::uint64_t>(method.samples_through(start.through)) !=
            options.resume->samples_done) {
        throw checkpoint_refused(describe(checkpoint_problem::corrupt));
    }
    return start;
}

// Where a person watching sees a run: the status line, if it is due, and in a
// verbose run with a target a line on standard output at most once a minute
// and at least every tenth of the time left (within an hour): samples so far,
// the estimate and the time left, from the running error. next_line: the
// seconds into the run of the next such line. Only informs.
template <driven_method M>
void watch_run(const M& method, const position<M>& p, double t, std::int64_t done_at_start,
               double target, status_line* status, context& ctx, double& next_line) {
    const bool draw = status != nullptr && status->due(t);
    const bool line = ctx.verbose && target > 0.0 && t >= next_line;
    if (!draw && !line) return;
    const std::int64_t done = method.samples_through(p.through);
    std::string estimate;
    if constexpr (estimating_method<M>) estimate = estimate_text(method.estimate(p));
    double left = -1;
    if (target > 0.0 && t > 0 && done > done_at_start) {
        const double rate = static_cast<double>(done - done_at_start) / t;
        left = seconds_to_target(done, method.relative_error(p), target, rate);
    }
    if (draw) {
        status->update_text(format_status(done, target > 0.0 ? 0 : method.samples(), t,
                                          done_at_start, estimate, left),
                            t);
    }
    if (line) {
        std::fprintf(ctx.out, "%lld samples: %s, %s left\n", static_cast<long long>(done),
                     estimate.c_str(), left >= 0 ? duration_text(left).c_str() : "--");
        std::fflush(ctx.out);
        next_line = t + std::clamp(left / 10, 60.0, 3600.0);
    }
}

// The status line for a run: on a terminal, and not while the progress
// percentages of a verbose run go to the same terminal, so that the two never
// share a line.
inline std::FILE* status_terminal(bool wanted, const context& ctx) {
    std::FILE* shown = wanted ? terminal_or_null(ctx.err) : nullptr;
    if (ctx.verbose && terminal_or_null(ctx.out) != nullptr) shown = nullptr;
    return shown;
}

// The save as a run starts, which proves that the folder is writable and the
// disk not full before any work: a resumed run writes back the checkpoint it
// read, unchanged (its samples asked stay those saved until the next save);
// a new one saves its start. The errno, or 0.
template <class Save>
int first_save(const drive_options& options, Save save_start) {
    if (options.checkpoint_path.empty()) return 0;
    if (options.resume != nullptr)
        return write_checkpoint(options.checkpoint_path, *options.resume);
    return save_start();
}

template <driven_method M>
struct drive_result {
    run_outcome outcome = run_outcome::finished;
    position<M> reached;  // the whole run, or its completed prefix when stopped
    // The errno of a finished run's final save, or 0: the result stands, and
    // is to be printed before the failure is reported (check_end).
    int final_save_error = 0;
};

template <driven_method M>
class driver {
  public:
    driver(const M& method, context& ctx, drive_options options)
        : method_(method), ctx_(ctx), options_(std::move(options)) {}

    drive_result<M> run() {
        if constexpr (ranked_method<M>) {
            if (ctx_.job != nullptr && ctx_.job->size() > 1) {
                return rank_driver<M>(method_, ctx_, options_).run();
            }
        }
        const position<M> start = start_of(method_, options_);
        saved_ = start;
        if (const int e = first_save(options_, [&] { return save(start); }); e != 0) {
            throw checkpoint_failed(e, true);
        }
        // A run saved where it met its target ends there again, once its
        // progress is shown.
        std::uint64_t end = unit_runner<M>::none;
        if (start.units > 0 && reaches_target(start)) {
            end = start.units;
            target_reached_ = true;
        }
        if (options_.report_only) end = start.units;
        done_at_start_ = method_.samples_through(start.through);
        ctx_.samples_asked.store(method_.samples(), std::memory_order_relaxed);
        status_line line(status_terminal(options_.status, ctx_));
        status_ = &line;
        t0_ = std::chrono::steady_clock::now();
        last_save_ = t0_;

        unit_runner<M> runner(
            method_, ctx_, options_.threads, start,
            [this](const position<M>& p) { return observe(p); }, end);
        drive_result<M> r;
        try {
            r.outcome = runner.run();
        } catch (const output_lost&) {
            // The output is gone, the work is not: keep what is complete.
            line.clear();
            save(runner.reached());
            throw;
        }
        line.clear();
        status_ = nullptr;
        r.reached = runner.reached();
        // A finished run saves the prefix before its last unit, which counted
        // only the samples asked: resumed with more, that unit is done anew.
        const bool ended_by_target = target_reached_;
        const int e =
            save(r.outcome == run_outcome::finished && !ended_by_target ? saved_ : r.reached);
        if (e != 0 && r.outcome == run_outcome::stopped) throw checkpoint_failed(e);
        r.final_save_error = e;
        return r;
    }

  private:
    // After every unit of the completed prefix but the last.
    bool observe(const position<M>& p) {
        saved_ = p;
        ctx_.samples_done.store(method_.samples_through(p.through), std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        watch(p, std::chrono::duration<double>(now - t0_).count());
        if (now - last_save_ >= checkpoint_interval) {
            if (const int e = save(p); e != 0) throw checkpoint_failed(e);
            last_save_ = now;
        }
        if (reaches_target(p)) {
            target_reached_ = true;
            return true;
        }
        return false;
    }

    void watch(const position<M>& p, double t) {
        watch_run(method_, p, t, done_at_start_, options_.target, status_, ctx_, next_line_);
    }

    // The target is tested only at fixed units, so that a seed and target
    // stop at the same one on any thread count.
    bool reaches_target(const position<M>& p) const {
        return options_.target > 0.0 && p.units % target_stride == 0 &&
               method_.relative_error(p) <= options_.target;
    }

    // Saves p; the errno, or 0.
    int save(const position<M>& p) {
        if (options_.checkpoint_path.empty()) return 0;
        checkpoint c = options_.identity;
        c.units_done = p.units;
        c.samples_done = static_cast<std::uint64_t>(method_.samples_through(p.through));
        c.payload.clear();
        method_.save(p, c.payload);
        return write_checkpoint(options_.checkpoint_path, c);
    }

    const M& method_;
    context& ctx_;
    drive_options options_;
    position<M> saved_;
    std::int64_t done_at_start_ = 0;
    status_line* status_ = nullptr;
    std::chrono::steady_clock::time_point t0_;
    std::chrono::steady_clock::time_point last_save_;
    bool target_reached_ = false;
    double next_line_ = 60;  // seconds into the run of the next verbose line
};

}  // namespace quorbel::run

#include "run/rank_driver.hpp"
