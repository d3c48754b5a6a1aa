// What every part of one run shares: where its output goes, whether it is
// verbose, the stop request and the first output error. It is passed by
// reference from the front end down to the runner; nothing here is global.
//
// Errors: the library throws for every failure that ends a run (no memory,
// no threads, a lost output: output_lost), and the front end turns each into
// its message and status. A stop request is no failure: the runner returns
// run_outcome::stopped. One style, because a failure can arise on any worker
// thread and must cross back to the front end whole, with its reason.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace quorbel::run {

class ranks;

struct context {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool verbose = true;
    // The progress percentages of a verbose run; off where its status line
    // takes their place on a terminal (status_in_place_of_percentages).
    bool percentages = true;
    // False when a JSON document takes standard output in place of the text.
    bool text = true;
    // The number of the signal that asked the run to stop, or 0; written by
    // the program's signal handler, read by the runner.
    const std::atomic<int>* stop = nullptr;
    // The errno of the first write to out that failed, or 0: a progress line
    // may be written by any worker thread.
    std::atomic<int> output_errno{0};
    // The samples of the completed prefix and those asked for, for a watcher
    // on another thread (the Python package's progress callback); written by
    // the driver.
    std::atomic<std::int64_t> samples_done{0};
    std::atomic<std::int64_t> samples_asked{0};
    // The ranks of a job that share the run, or null for a process alone.
    ranks* job = nullptr;
    // The signal that stopped a job, as its ranks agree on it: a rank that
    // was not signalled itself stops too, with the same status.
    int job_stop = 0;

    int stop_requested() const {
        return stop != nullptr ? stop->load(std::memory_order_relaxed) : 0;
    }
    // The signal that stopped the run, once it has stopped.
    int stopped_by() const { return job_stop != 0 ? job_stop : stop_requested(); }
};

// The run's output could not be written; its errno is in the context.
struct output_lost : std::runtime_error {
    output_lost() : std::runtime_error("output lost") {}
};

enum class run_outcome { finished, stopped };

}  // namespace quorbel::run
