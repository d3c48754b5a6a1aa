// What keeps a long run safe, whoever drives it (one process, or the ranks
// of a job): where it starts, when it saves, where a precision target ends
// it, what it saves when it ends, and the failures of its checkpoints. It is
// written once, here; the drivers (drive.hpp, rank_driver.hpp) only decide
// when to ask. None of it depends on what the method samples: the method
// saves and loads its own carry and tally, and says how precise a prefix is.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/checkpoint_file.hpp"
#include "run/request.hpp"
#include "run/runner.hpp"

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
    checkpoint identity;                 // the run's method, order, parameters, seed, samples
    double target = 0.0;                 // the relative error to stop at; 0: none
    bool status = false;                 // show the status line, if standard error is a terminal
    // In a verbose run with both streams on a terminal, the status line in
    // place of the percentages (which a run with a target cannot fill).
    bool status_over_percentages = false;
    bool report_only = false;  // the resumed state as it is: no unit is run
};

// Saves at most once a minute of wall time, and so at least every ten
// minutes of work whatever the thread count.
inline constexpr std::chrono::seconds checkpoint_interval{60};
// The target is tested after every 16th unit: the same seed and target then
// always stop at the same unit, whatever thread or rank finished it.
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
    o.status =
        r.status_always || !r.json_path.empty() || !r.checkpoint_path.empty() || r.target > 0.0;
    o.status_over_percentages = r.status_always;
    o.report_only = r.report_only;
    return o;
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
class run_policy {
  public:
    using clock = std::chrono::steady_clock;

    run_policy(const M& method, const drive_options& options)
        : method_(method), options_(options), last_save_(clock::now()) {}

    // Where the run starts: the first unit, or the checkpoint it resumes
    // from, whose payload must be the method's and agree with its header.
    position<M> start() const {
        position<M> start;
        if (options_.resume == nullptr) return start;
        const std::vector<std::uint8_t>& bytes = options_.resume->payload;
        start.units = options_.resume->units_done;
        if (!method_.load(bytes.data(), bytes.data() + bytes.size(), start) ||
            static_cast<std::uint64_t>(method_.samples_through(start.through)) !=
                options_.resume->samples_done) {
            throw checkpoint_refused(describe(checkpoint_problem::corrupt));
        }
        return start;
    }

    // The save as a run starts, which proves that the folder is writable and
    // the disk not full before any work: a resumed run writes back the
    // checkpoint it read, unchanged (its samples asked stay those saved until
    // the next save); a new one saves its start. The errno, or 0.
    int first_save(const position<M>& start) const {
        if (!saves()) return 0;
        if (options_.resume != nullptr) {
            return write_checkpoint(options_.checkpoint_path, *options_.resume);
        }
        return write(checkpoint_of(start));
    }

    // A run saved where it met its target ends there again.
    bool ends_at_start(const position<M>& start) const {
        return start.units > 0 && meets_target(start);
    }

    // Whether the run ends at p, the completed prefix after a unit. The
    // target is tested only at fixed units, so that a seed and target stop
    // at the same one on any thread or rank count, and never at the run's
    // last unit, which ends it anyway.
    bool meets_target(const position<M>& p) const {
        return options_.target > 0.0 && p.units % target_stride == 0 &&
               method_.samples_through(p.through) < method_.samples() &&
               method_.relative_error(p) <= options_.target;
    }

    // Whether a save is due, a minute after the last one.
    bool save_due(clock::time_point now) const { return now - last_save_ >= checkpoint_interval; }

    // What a run saves when it ends: where it stopped, or met its target, or
    // for a run that finished its samples the prefix before its last unit,
    // which counted only the samples asked: resumed with more, that unit is
    // done anew.
    static const position<M>& at_end(bool finished_samples, const position<M>& reached,
                                     const position<M>& before_last) {
        return finished_samples ? before_last : reached;
    }

    // The checkpoint of p, ready to write.
    checkpoint checkpoint_of(const position<M>& p) const {
        checkpoint c = options_.identity;
        c.units_done = p.units;
        c.samples_done = static_cast<std::uint64_t>(method_.samples_through(p.through));
        c.payload.clear();
        method_.save(p, c.payload);
        return c;
    }

    // The moment of the last save, from which the next is due.
    void saved_at(clock::time_point now) { last_save_ = now; }

    // Writes c, if the run saves at all; 0, or the errno.
    int write(const checkpoint& c) const {
        if (!saves()) return 0;
        return write_checkpoint(options_.checkpoint_path, c);
    }
    // Saves p, if the run saves at all; 0, or the errno.
    int save(const position<M>& p) const { return saves() ? write(checkpoint_of(p)) : 0; }

    bool saves() const { return !options_.checkpoint_path.empty(); }
    const drive_options& options() const { return options_; }

  private:
    const M& method_;
    drive_options options_;
    clock::time_point last_save_;
};

}  // namespace quorbel::run
