// The table's run, its entries' results and its two reports.
#include "table/table_run.hpp"

#include <chrono>

#include "mayer/method.hpp"
#include "mayer/tree_method.hpp"
#include "mayer/tree_parameters.hpp"
#include "run/concise.hpp"
#include "run/drive.hpp"
#include "run/saved_state.hpp"

namespace quorbel::table {

namespace {

using clock = std::chrono::steady_clock;

// The request of an entry's single run, as its JSON document states it.
run::request entry_request(const request& r, const entry& e) {
    // The entry's seed is used as it stands; threads and seed_from_clock belong to the whole table
    // and are the same for every entry.
    run::request single;
    single.order = e.order;
    single.parameters = mayer::block_of({e.dimension});
    single.seed = e.seed;
    single.seed_from_clock = r.seed_from_clock;
    single.samples = e.samples;
    single.threads = r.threads;
    single.target = e.target;
    return single;
}

// r.entries must not be empty: the identity's order and dimension are those of the first entry.
// The seed, samples and target beside them are the table's own, not that entry's.
run::drive_options options_of(const request& r) {
    run::drive_options o;
    o.threads = r.threads;
    o.checkpoint_path = r.checkpoint_path;
    o.resume = r.resume;
    o.identity.method = method_name;
    o.identity.order = r.entries.front().order;
    o.identity.parameters = mayer::block_of({r.entries.front().dimension});
    o.identity.seed = r.seed;
    o.identity.samples_asked = r.samples;
    o.identity.seed_from_clock = r.seed_from_clock;
    o.identity.target = r.target;
    o.report_only = r.report_only;
    // The table's precision is 0 once every entry has stopped.
    o.target = 1.0;
    // Runs of the tree method, whose status line shows on a terminal
    // whatever their options.
    o.status = true;
    o.status_over_percentages = true;
    return o;
}

}  // namespace

// Unsigned addition wraps where a signed sum could overflow, which is undefined. Table seed 5 with
// order 4 and dimension 3 gives 5 + 304 = 309; table seed 2147483647 with the same entry wraps to
// -2147483345. Orders below 100 keep the seeds of a table's different entries apart.
std::int32_t entry_seed(std::int32_t table_seed, int order, int dimension) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(table_seed) +
                                     static_cast<std::uint32_t>(100 * dimension + order));
}

result compute_table(const request& r, run::context& ctx) {
    const table_units units(r.entries, ctx.stop);
    // Units that are not ready lack samplers and per-entry counters, so the driver must not be
    // built on them.
    if (!units.ready()) {
        result stopped;
        stopped.outcome = run::run_outcome::stopped;
        stopped.stopped_before_start = true;
        return stopped;
    }
    // Started after the set-up, so wall_seconds leaves out the time spent building samplers.
    const clock::time_point t0 = clock::now();
    run::driver<table_units> driver(units, ctx, options_of(r));
    const run::drive_result<table_units> done = driver.run();
    result t;
    t.outcome = done.outcome;
    t.final_save_error = done.final_save_error;
    // A stopped run hands back its outcome and the final save's errno alone: entries and json stay
    // empty.
    if (done.outcome == run::run_outcome::stopped) return t;
    t.wall_seconds = std::chrono::duration<double>(clock::now() - t0).count();

    t.json["program"] = "quorbel";
    t.json["version"] = QUORBEL_VERSION;
    t.json["method"] = method_name;
    t.json["seed"] = r.seed;
    t.json["seed_from_clock"] = r.seed_from_clock;
    // As a single run's document writes it: none for a target alone.
    t.json["samples_asked"] = r.target > 0.0 && r.samples >= run::unbounded_samples
                                  ? nlohmann::ordered_json()
                                  : run::exact_count(r.samples);
    t.json["threads"] = r.threads;
    t.json["wall_seconds"] = t.wall_seconds;
    if (r.target > 0.0) t.json["target_relative_error"] = r.target;
    t.json["entries"] = nlohmann::ordered_json::array();
    for (std::size_t e = 0; e < units.size(); ++e) {
        const entry_state& s = done.reached.total.entries[e];
        // Index e means the same entry in r.entries, in units and in the reached total, since
        // units was built from r.entries in order. The wall time passed is the whole table's,
        // because the entries run interleaved and have none of their own.
        run::result one = mayer::tree_result(entry_request(r, r.entries[e]), units.sampler_of(e),
                                             units.position_of(s), t.wall_seconds);
        // Counted from zero in this process, so a table that is only reported shows 0 here.
        one.cpu_seconds = units.cpu_seconds(e);
        // A saved table may hold an entry with no configuration yet: it has
        // no value, not a value of 0.
        if (one.samples == 0) {
            for (const char* field : {"value", "error", "standard_error"})
                one.json["result"][field] = {{"plain", nullptr}, {"b2", nullptr}};
            one.json["result"]["concise_b2"] = nullptr;
        }
        // The document is copied out first, because the move on the next line may leave one.json
        // empty.
        t.json["entries"].push_back(one.json);
        t.entries.push_back(std::move(one));
    }
    return t;
}

// Takes two passes: the first formats every value to find the widest, the second prints with that
// width. values[i] belongs to t.entries[i], so an entry without samples still has to push its
// dash.
void print_table(std::FILE* out, const result& t) {
    std::vector<std::string> values;
    std::size_t width = 14;
    for (const run::result& e : t.entries) {
        if (e.samples == 0) {
            values.emplace_back("-");
        } else {
            values.push_back(mayer::takes_wide_path(e.order, e.dimension)
                                 ? run::concise_wide(e.value, e.standard_error)
                                 : run::concise(e.value, e.standard_error));
        }
        width = std::max(width, values.back().size());
    }
    const int w = static_cast<int>(width);
    std::fprintf(out, "%5s %3s  %-*s  %-*s %14s %10s\n", "order", "dim", w, "B/b2^(n-1)", w, "bar",
                 "samples", "CPU s");
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        const run::result& e = t.entries[i];
        char bar[64];
        std::snprintf(bar, sizeof bar, "%.*f", run::concise_decimals(e.standard_error), e.bar);
        // Held in a named string because shown may point into it until the line is printed.
        const std::string wide_bar = run::bar_wide(e.value, e.standard_error, e.bar);
        const char* shown = e.samples == 0                                 ? "-"
                            : mayer::takes_wide_path(e.order, e.dimension) ? wide_bar.c_str()
                                                                           : bar;
        std::fprintf(out, "%5d %3d  %-*s  %-*s %14lld %10.2f\n", e.order, e.dimension, w,
                     values[i].c_str(), w, shown, static_cast<long long>(e.samples), e.cpu_seconds);
    }
}

}  // namespace quorbel::table
