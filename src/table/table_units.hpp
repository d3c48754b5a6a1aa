// A table of tree runs as one run on the runner: its units interleave those
// of its entries, table unit k being unit k / E of entry k mod E, so every
// thread works on whichever entry has work and no entry waits for another.
// Each entry's tally merges its own units in their order and stops where
// the entry alone would stop (its configurations, or its target tested
// after every 16th of its units), so an entry equals its single run bit for
// bit. An entry that has stopped leaves its later units empty; the table
// ends when every entry has stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "mayer/configuration_units.hpp"
#include "mayer/method.hpp"
#include "mayer/tally.hpp"
#include "run/run_watch.hpp"
#include "run/runner.hpp"

namespace quorbel::table {

// One entry as its single run asks for it.
struct entry {
    int order = 0;
    int dimension = 3;
    std::int32_t seed = 0;
    std::int64_t samples = 0;  // configurations; with a target, the most it may take
    double target = 0.0;       // the relative error to stop at; 0: none

    friend bool operator==(const entry&, const entry&) = default;
};

// An entry's completed prefix of its own units.
struct entry_state {
    std::uint64_t units = 0;
    bool stopped = false;
    mayer::tally total;
};

class table_units;

// A unit's tally holds the configurations of its entry; the table's total
// holds every entry's state.
struct table_tally {
    const table_units* table = nullptr;
    int entry = -1;  // the entry of a unit's tally, or −1
    mayer::tally one;
    std::vector<entry_state> entries;

    // Adds a unit's tally to the total, in unit order.
    void merge(const table_tally& unit);
};

class table_units {
  public:
    struct carry {
        std::uint64_t units = 0;
    };
    using tally = table_tally;
    using workspace = mayer::workspace;  // its memos hold facts of graphs of any order

    // Sets up every entry's sampler, which takes a second an entry at the
    // widest orders and dimensions: a stop (a signal number in *stop) ends the
    // set-up early, and the table is not ready to run.
    explicit table_units(std::vector<entry> entries, const std::atomic<int>* stop = nullptr);
    bool ready() const { return ready_; }

    workspace make_workspace() const { return {}; }
    carry draw(workspace&, std::uint64_t) const { return {1}; }
    carry combine(const carry& a, const carry& b) const { return {a.units + b.units}; }
    bool evaluate(workspace& w, std::uint64_t k, const carry& before, const carry& through,
                  tally& t, const run::unit_stop& stop) const;
    // The table counts its progress in units (times a scale): entries'
    // configurations with targets have no useful sum.
    std::int64_t samples_through(const carry& c) const;
    std::int64_t samples() const { return static_cast<std::int64_t>(units_ * scale_); }
    // What a person is shown: the configurations the entries' completed
    // prefixes hold, of all their counts (none where an entry has a target).
    run::shown_count shown_count(const run::position<table_units>& p) const;

    // The entries, then the units done and each entry's state.
    void save(const run::position<table_units>& p, std::vector<std::uint8_t>& out) const;
    bool load(const std::uint8_t* at, const std::uint8_t* end, run::position<table_units>& p) const;
    // 0 once every entry has stopped, else infinity: the run's own target
    // of 1 then ends the table at its next 16th unit.
    double relative_error(const run::position<table_units>& p) const;

    std::size_t size() const { return entries_.size(); }
    // Each entry keeps a run's window of units in flight.
    std::uint64_t interleave() const { return entries_.size(); }
    const std::vector<entry>& entries() const { return entries_; }
    const mayer::sampler& sampler_of(std::size_t e) const { return samplers_[e]; }
    // Entry e's state as a position of its single run.
    run::position<mayer::configuration_units> position_of(const entry_state& s) const;
    // Whether entry e stops after the units of s; called by the merge.
    bool stops(std::size_t e, const entry_state& s) const;
    void mark_stopped(std::size_t e, std::uint64_t units) const;
    // CPU seconds the threads spent on entry e in this process.
    double cpu_seconds(std::size_t e) const;

    // The entries of a saved table, from the start of its payload; false
    // when they cannot be read.
    static bool read_entries(const std::uint8_t*& at, const std::uint8_t* end,
                             std::vector<entry>& out);

  private:
    std::vector<entry> entries_;
    std::vector<mayer::sampler> samplers_;
    std::vector<mayer::configuration_units> units_of_;
    std::vector<mayer::shared_facts*> shared_of_;  // each entry's table its threads share
    std::uint64_t units_ = 0;                      // E times the most units an entry takes
    std::uint64_t scale_ = 1;                      // samples a unit
    // The units of entry e from which its units are empty, once it stopped:
    // a hint that saves the work, not what decides the result.
    std::unique_ptr<std::atomic<std::uint64_t>[]> stopped_at_;
    std::unique_ptr<std::atomic<std::int64_t>[]> cpu_nanoseconds_;
    bool ready_ = false;
};

}  // namespace quorbel::table
