// The table on the command line: -T ORDERS[:DIMENSIONS], each a list of
// numbers and ranges joined by commas (2-10, 4,6,8, 6:2-8), every order in
// every dimension, dimension by dimension. Without a dimension list the
// table is in the dimension of -d. Each entry is a tree run of its own -N
// or -e, seeded by table::entry_seed, so that it can be re-run alone.
#include "cli/table_mode.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli/bad_values.hpp"
#include "cli/banner.hpp"
#include "cli/exit_status.hpp"
#include "cli/job_inputs.hpp"
#include "cli/options.hpp"
#include "cli/run_checkpoints.hpp"
#include "cli/run_failure.hpp"
#include "cli/warnings.hpp"
#include "mayer/ball_point.hpp"
#include "mayer/configuration_units.hpp"
#include "mayer/method.hpp"
#include "mayer/overlap_graph.hpp"
#include "mayer/tree_parameters.hpp"
#include "run/drive.hpp"
#include "run/json_output.hpp"
#include "run/processors.hpp"
#include "run/ranks.hpp"
#include "table/table_run.hpp"

namespace quorbel::cli {

namespace {

// Entries a table may hold: every order in every dimension.
constexpr std::size_t max_entries =
    static_cast<std::size_t>(mayer::max_tree_order - mayer::min_order + 1) *
    mayer::max_tree_dimension;

// One list of -T: the numbers, or false with a syntax error or with the
// text of the first number outside [lo, hi] in `bad`.
bool read_list(std::string_view text, int lo, int hi, std::vector<int>& out, std::string& bad) {
    const auto number = [&](std::string_view t, int& v) {
        if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) return false;
        v = 0;
        for (const char c : t.substr(0, 9))
            v = 10 * v + (c - '0');
        if (t.size() > 9 || v < lo || v > hi) {
            bad = t;
            return false;
        }
        return true;
    };
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        if (!number(item.substr(0, dash), first)) return false;
        last = first;
        if (dash != std::string_view::npos && !number(item.substr(dash + 1), last)) return false;
        if (last < first) return false;
        for (int v = first; v <= last; ++v)
            out.push_back(v);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// The orders and dimensions of -T, or the message of the first refused.
bool read_table(const command_line& s, std::vector<int>& orders, std::vector<int>& dimensions,
                std::FILE* err) {
    const std::string_view text = s.table;
    const std::size_t colon = text.find(':');
    std::string bad;
    if (!read_list(text.substr(0, colon), mayer::min_order, mayer::max_tree_order, orders, bad)) {
        if (!bad.empty()) {
            std::fprintf(err, "Cannot compute '%s' coefficient.\n", bad.c_str());
        } else {
            std::fprintf(err, "Cannot make the table '%s'.\n", s.table);
        }
        std::fputs(table_hint().c_str(), err);
        return false;
    }
    if (colon != std::string_view::npos) {
        if (!read_list(text.substr(colon + 1), 1, mayer::max_tree_dimension, dimensions, bad)) {
            if (!bad.empty()) {
                std::fprintf(err, "Cannot use dimension '%s'.\n", bad.c_str());
            } else {
                std::fprintf(err, "Cannot make the table '%s'.\n", s.table);
            }
            std::fputs(table_hint().c_str(), err);
            return false;
        }
    } else {
        // Without a list, the dimension of the tree method's -d.
        mayer::tree_parameters p;
        std::string refusal;
        if (!mayer::read_options(s.method_options, {}, p, refusal)) {
            std::fputs(refusal.c_str(), err);
            std::fputs(table_hint().c_str(), err);
            return false;
        }
        dimensions.push_back(p.dimension);
    }
    // An entry named twice would be computed twice, as two runs of one seed.
    const auto repeats = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return std::adjacent_find(v.begin(), v.end()) != v.end();
    };
    if (repeats(orders) || repeats(dimensions) || orders.size() * dimensions.size() > max_entries) {
        std::fprintf(err, "Cannot make the table '%s'.\n", s.table);
        std::fputs(table_hint().c_str(), err);
        return false;
    }
    return true;
}

// The entries of the table saved in c, as this program writes them: every
// order in every dimension, dimension by dimension, each in range and named
// once, the first the header's order and dimension, each with the header's
// count, its seed derived from the header's and the header's target; false
// for anything else.
bool saved_entries(const run::checkpoint& c, std::vector<table::entry>& saved) {
    const std::uint8_t* at = c.payload.data();
    if (!table::table_units::read_entries(at, c.payload.data() + c.payload.size(), saved)) {
        return false;
    }
    std::vector<int> orders;
    std::vector<int> dimensions;
    for (const table::entry& e : saved) {
        if (e.order < mayer::min_order || e.order > mayer::max_tree_order || e.dimension < 1 ||
            e.dimension > mayer::max_tree_dimension) {
            return false;
        }
        if (e.dimension == saved.front().dimension) orders.push_back(e.order);
        if (e.order == saved.front().order) dimensions.push_back(e.dimension);
    }
    if (saved.size() != orders.size() * dimensions.size() || saved.size() > max_entries) {
        return false;
    }
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const table::entry& e = saved[i];
        const int n = orders[i % orders.size()];
        const int d = dimensions[i / orders.size()];
        if (e.order != n || e.dimension != d || e.samples != c.samples_asked ||
            e.seed != table::entry_seed(static_cast<std::int32_t>(c.seed), n, d) ||
            !(e.target >= 0.0) || !std::isfinite(e.target) || e.target != c.target) {
            return false;
        }
    }
    const auto repeats = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return std::adjacent_find(v.begin(), v.end()) != v.end();
    };
    return !repeats(orders) && !repeats(dimensions) && c.order == saved.front().order &&
           c.parameters == mayer::block_of({saved.front().dimension});
}

// The table saved in c, checked against the one asked for; an empty reason
// when it fits. A seed or count the command line leaves out is taken from it.
std::string check_resume(const run::checkpoint& c, const command_line& s, table::request& t) {
    if (c.method != table::method_name) return "checkpoint is of another method";
    std::vector<table::entry> saved;
    if (!saved_entries(c, saved)) return run::describe(run::checkpoint_problem::corrupt);
    if (!s.seed_given) {
        t.seed = static_cast<std::int32_t>(c.seed);
        t.seed_from_clock = c.seed_from_clock;
    }
    if (!s.shots_given) t.samples = c.samples_asked;
    if (s.target == 0.0) t.target = saved.front().target;
    if (s.seed_given && c.seed != t.seed) return "checkpoint is of another seed";
    if (s.report_only && c.units_done == 0) {
        // One entry of one unit is a table of one unit.
        const bool one_unit =
            saved.size() == 1 &&
            c.samples_asked <= static_cast<std::int64_t>(mayer::configurations_per_unit);
        return one_unit ? one_unit_done : nothing_done;
    }
    for (table::entry& e : t.entries) {
        e.seed = table::entry_seed(t.seed, e.order, e.dimension);
        e.samples = t.samples;
        e.target = t.target;
    }
    if (saved != t.entries) return "checkpoint is of another table";
    return {};
}

}  // namespace

saved_table table_of_checkpoint(const char* path, std::string& entries) {
    run::checkpoint c;
    if (run::read_checkpoint(path, c).problem != run::checkpoint_problem::none ||
        c.method != table::method_name) {
        return saved_table::none;
    }
    std::vector<table::entry> saved;
    if (!saved_entries(c, saved)) return saved_table::damaged;
    // The entries are every order in every dimension, dimension by dimension.
    std::string orders;
    std::string dimensions;
    const auto add = [](std::string& list, int v) {
        if (!list.empty()) list.push_back(',');
        list.append(std::to_string(v));
    };
    for (const table::entry& e : saved) {
        if (e.dimension == saved.front().dimension) add(orders, e.order);
        if (e.order == saved.front().order) add(dimensions, e.dimension);
    }
    entries = orders + ":" + dimensions;
    return saved_table::table;
}

int prepare_table(const command_line& s, run::context& ctx, const run_limits& limits,
                  prepared_run& p) {
    table::request& t = p.table;
    print_banner(find_method("tree"), ctx);
    std::vector<int> orders;
    std::vector<int> dimensions;
    if (s.method_given && std::strcmp(s.method, "tree") != 0) {
        if (find_method(s.method) == nullptr) {
            std::fprintf(ctx.err, "Cannot use method '%s'.\n", s.method);
        } else {
            std::fprintf(ctx.err, "Cannot make a table with the %s method.\n", s.method);
        }
        return status_usage;
    }
    if (!read_table(s, orders, dimensions, ctx.err)) return status_usage;
    if (refuse_bad_value(s, ctx.err) || refuse_partial_count(s, ctx.err)) return status_usage;
    if (ctx.job != nullptr && ctx.job->size() > 1) {
        std::fprintf(ctx.err, "Cannot run a table over the ranks of a job.\n");
        return status_usage;
    }
    t.seed = static_cast<std::int32_t>(s.seed);
    t.target = s.target;
    t.samples = s.shots;
    // With a target and no count, only the limit of a run bounds an entry.
    if (s.target > 0.0 && !s.shots_given) t.samples = limits.max_shots;
    for (const int d : dimensions) {
        for (const int n : orders)
            t.entries.push_back({n, d, 0, t.samples, s.target});
    }

    if (s.resume != nullptr) {
        const int status = read_resume(s.resume, p.saved, ctx, [&](const run::checkpoint& c) {
            return check_resume(c, s, t);
        });
        if (status != 0) return status;
        t.resume = &p.saved;
        t.resume_path = s.resume;
        t.report_only = s.report_only;
    } else if (t.seed == time_seed) {
        t.seed = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::int64_t>(std::time(nullptr))));
        t.seed_from_clock = true;
    }
    for (table::entry& e : t.entries)
        e.seed = table::entry_seed(t.seed, e.order, e.dimension);

    // A report computes nothing, so it saves nothing.
    const char* save_to = s.checkpoint != nullptr ? s.checkpoint : s.resume;
    if (!s.report_only && save_to != nullptr) t.checkpoint_path = save_to;
    p.checkpoint_error = check_saves(t.checkpoint_path, ctx);
    if (p.checkpoint_error != 0) return status_failure;
    p.checkpoint_error = lock_saves(t.checkpoint_path, p.lock, ctx);
    if (p.checkpoint_error != 0) return status_failure;
    // The file -o names is looked at under its lock.
    if (!s.report_only) p.checkpoint_error = refuse_existing(s.checkpoint, s.resume, ctx);
    if (p.checkpoint_error != 0) return status_failure;
    if (s.json != nullptr) t.json_path = s.json;
    if (ctx.verbose) std::fprintf(ctx.out, "Random seed %d.\n", t.seed);
    t.threads = static_cast<int>(
        s.threads > 0 ? s.threads
                      : std::min<std::int64_t>(run::available_processors(), limits.max_threads));
    return 0;
}

namespace {

// The status of a table stopped by a signal, after saying where its state is.
int stopped(const table::request& t, const run::context& ctx) {
    if (!t.checkpoint_path.empty()) {
        std::fprintf(ctx.err, "Stopped; the state of the run is saved in '%s'.\n",
                     t.checkpoint_path.c_str());
    }
    return 128 + ctx.stopped_by();
}

}  // namespace

int run_table(const table::request& t, run::context& ctx) {
    try {
        const table::result done = table::compute_table(t, ctx);
        if (done.outcome == run::run_outcome::stopped) return stopped(t, ctx);
        if (ctx.verbose) std::fprintf(ctx.out, "\nDone in %fs\n", done.wall_seconds);
        if (std::ferror(ctx.out) != 0) throw run::output_lost{};
        if (ctx.text) table::print_table(ctx.out, done);
        int json_error = 0;
        if (!t.json_path.empty()) {
            // The table reaches its file before the document may wait on a reader.
            std::fflush(ctx.out);
            json_error = run::try_write_json(t.json_path, done.json, ctx);
        }
        // Stopped as the document waited, with the state saved; a failed
        // final save is said as a failure instead.
        if (json_error == EINTR && ctx.stop_requested() != 0 && done.final_save_error == 0) {
            return stopped(t, ctx);
        }
        run::check_end(done.final_save_error, json_error);
        return 0;
    } catch (...) {
        const char* resume = t.resume_path.empty() ? nullptr : t.resume_path.c_str();
        return report_run_failure(std::current_exception(),
                                  {resume, t.checkpoint_path, t.json_path}, ctx.err);
    }
}

}  // namespace quorbel::cli
