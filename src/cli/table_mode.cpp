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
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/exit_status.hpp"
#include "cli/job_inputs.hpp"
#include "cli/option_table.hpp"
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
#include "run/ranks.hpp"
#include "table/table_run.hpp"

namespace quorbel::cli {

namespace {

// Entries a table may hold: every order in every dimension.
constexpr std::size_t max_entries =
    static_cast<std::size_t>(mayer::max_tree_order - mayer::min_order + 1) *
    mayer::max_tree_dimension;

// One list of -T, its numbers and ranges written out, ending at the first
// number outside [lo, hi], which is kept with its text; false with a
// syntax error.
bool read_list(std::string_view text, int lo, int hi, std::vector<asked_number>& out) {
    // A number, or false for none; true and `bad` for one outside [lo, hi].
    const auto number = [&](std::string_view t, int& v, bool& bad) {
        if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) return false;
        v = 0;
        for (const char c : t.substr(0, 9))
            v = 10 * v + (c - '0');
        bad = t.size() > 9 || v < lo || v > hi;
        if (bad) out.push_back({v, std::string(t), t.size() <= 9});
        return true;
    };
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        bool bad = false;
        if (!number(item.substr(0, dash), first, bad)) return false;
        if (bad) return true;
        last = first;
        if (dash != std::string_view::npos) {
            if (!number(item.substr(dash + 1), last, bad)) return false;
            if (bad) return true;
        }
        if (last < first) return false;
        for (int v = first; v <= last; ++v)
            out.push_back(asked(v));
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// Whether a number stands twice in v.
bool repeats(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) != v.end();
}

bool refused_number(const std::vector<asked_number>& list, int lo, int hi,
                    const asked_number*& bad) {
    for (const asked_number& n : list) {
        if (!n.read || n.value < lo || n.value > hi) {
            bad = &n;
            return true;
        }
    }
    return false;
}

// The orders and dimensions of the table, or the refusal of the first refused.
std::optional<refusal> read_table(const table_request& t, std::vector<int>& orders,
                                  std::vector<int>& dimensions) {
    const auto refused = [&](const std::string& line) { return refusal_of(line + table_hint()); };
    const std::string unmade = "Cannot make the table '" + t.written + "'.\n";
    const asked_number* bad = nullptr;
    if (refused_number(t.orders, mayer::min_order, mayer::max_tree_order, bad)) {
        return refused("Cannot compute '" + bad->text + "' coefficient.\n");
    }
    if (t.unreadable) return refused(unmade);
    if (refused_number(t.dimensions, 1, mayer::max_tree_dimension, bad)) {
        return refused("Cannot use dimension '" + bad->text + "'.\n");
    }
    for (const asked_number& n : t.orders)
        orders.push_back(static_cast<int>(n.value));
    if (t.dimensions_given) {
        for (const asked_number& d : t.dimensions)
            dimensions.push_back(static_cast<int>(d.value));
    } else {
        // Without a list, the dimension of the tree method's -d.
        mayer::tree_parameters p;
        std::string refusal;
        if (!mayer::read_options(t.run.method_options, {}, p, refusal)) return refused(refusal);
        dimensions.push_back(p.dimension);
    }
    // An entry named twice would be computed twice, as two runs of one seed.
    if (repeats(orders) || repeats(dimensions) || orders.size() * dimensions.size() > max_entries) {
        return refused(unmade);
    }
    return std::nullopt;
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
    return !repeats(orders) && !repeats(dimensions) && c.order == saved.front().order &&
           c.parameters == mayer::block_of({saved.front().dimension});
}

// The table saved in c, checked against the one asked for; an empty reason
// when it fits. A seed or count the command line leaves out is taken from it.
std::string check_resume(const run::checkpoint& c, const run_request& q, table::request& t) {
    if (c.method != table::method_name) return "checkpoint is of another method";
    std::vector<table::entry> saved;
    if (!saved_entries(c, saved)) return run::describe(run::checkpoint_problem::corrupt);
    if (!q.seed_given()) {
        t.seed = static_cast<std::int32_t>(c.seed);
        t.seed_from_clock = c.seed_from_clock;
    }
    if (!q.samples) t.samples = c.samples_asked;
    if (q.target() == 0.0) t.target = saved.front().target;
    if (q.seed_given() && c.seed != t.seed) return "checkpoint is of another seed";
    if (q.report_only && c.units_done == 0) {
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

saved_table table_of_checkpoint(const char* path, resumed_checkpoint& file, run::context& ctx) {
    if (file.read(path, ctx).problem != run::checkpoint_problem::none) return {};
    const run::checkpoint& c = file.checkpoint();
    if (c.method != table::method_name) return {};
    std::vector<table::entry> saved;
    if (!saved_entries(c, saved)) {
        return {std::nullopt,
                resume_refused(path, run::describe(run::checkpoint_problem::corrupt))};
    }
    // The entries are every order in every dimension, dimension by dimension.
    table_request t;
    std::string orders;
    std::string dimensions;
    const auto add = [](std::string& list, int v) {
        if (!list.empty()) list.push_back(',');
        list.append(std::to_string(v));
    };
    for (const table::entry& e : saved) {
        if (e.dimension == saved.front().dimension) {
            t.orders.push_back(asked(e.order));
            add(orders, e.order);
        }
        if (e.order == saved.front().order) {
            t.dimensions.push_back(asked(e.dimension));
            add(dimensions, e.dimension);
        }
    }
    t.written = orders + ":" + dimensions;
    t.dimensions_given = true;
    return {std::move(t), std::nullopt};
}

table_request table_request_of(const command_line& s) {
    table_request t;
    t.run = request_of(s);
    t.written = s.table;
    const std::string_view text = s.table;
    const std::size_t colon = text.find(':');
    t.unreadable =
        !read_list(text.substr(0, colon), mayer::min_order, mayer::max_tree_order, t.orders);
    // The dimensions are read only after orders that are all read and in range.
    const bool orders_whole =
        !t.unreadable && std::all_of(t.orders.begin(), t.orders.end(), [](const asked_number& n) {
            return n.read && n.value >= mayer::min_order && n.value <= mayer::max_tree_order;
        });
    t.dimensions_given = colon != std::string_view::npos;
    if (orders_whole && t.dimensions_given) {
        t.unreadable =
            !read_list(text.substr(colon + 1), 1, mayer::max_tree_dimension, t.dimensions);
    }
    return t;
}

std::optional<refusal> prepare_table(const table_request& asked, run::context& ctx,
                                     const run_limits& limits, prepared_run& p) {
    const run_request& q = asked.run;
    table::request& t = p.table;
    std::vector<int> orders;
    std::vector<int> dimensions;
    if (q.method_given && !belongs_to(*find_option('T'), q.method.c_str())) {
        if (find_method(q.method.c_str()) == nullptr) {
            return refusal_of("Cannot use method '" + q.method + "'.\n");
        }
        return refusal_of("Cannot make a table with the " + q.method + " method.\n");
    }
    if (auto bad = read_table(asked, orders, dimensions)) return bad;
    if (auto bad = refuse_bad_value(q, limits)) return bad;
    if (auto bad = refuse_partial_count(q)) return bad;
    if (ctx.job != nullptr && ctx.job->size() > 1) {
        return refusal_of("Cannot run a table over the ranks of a job.\n");
    }
    t.seed = static_cast<std::int32_t>(q.seed ? q.seed->value : time_seed);
    t.target = q.target();
    t.samples = q.samples ? q.samples->value : limits.default_shots;
    // With a target and no count, only the limit of a run bounds an entry.
    if (t.target > 0.0 && !q.samples) t.samples = limits.max_shots;
    for (const int d : dimensions) {
        for (const int n : orders)
            t.entries.push_back({n, d, 0, t.samples, t.target});
    }

    if (q.resume) {
        if (auto bad = read_resume(q.resume->c_str(), p.saved, ctx, [&](const run::checkpoint& c) {
                return check_resume(c, q, t);
            })) {
            return bad;
        }
        t.resume = &p.saved.checkpoint();
        t.resume_path = *q.resume;
        t.report_only = q.report_only;
    } else if (t.seed == time_seed) {
        t.seed = clock_seed(ctx);
        t.seed_from_clock = true;
    }
    for (table::entry& e : t.entries)
        e.seed = table::entry_seed(t.seed, e.order, e.dimension);

    if (auto bad =
            claim_saves(q.checkpoint, q.resume, q.report_only, t.checkpoint_path, p.lock, ctx)) {
        return bad;
    }
    if (q.json) t.json_path = *q.json;
    t.threads = threads_of(q, limits);
    return std::nullopt;
}

namespace {

// The status of a table stopped by a signal, after saying where its state is.
int stopped(const table::request& t, const table::result& done, const run::context& ctx) {
    if (done.stopped_before_start && !t.checkpoint_path.empty() && t.resume == nullptr) {
        std::fprintf(ctx.err, "Stopped before the table began; '%s' was not written.\n",
                     t.checkpoint_path.c_str());
    } else if (!t.checkpoint_path.empty()) {
        std::fprintf(ctx.err, "Stopped; the state of the run is saved in '%s'.\n",
                     t.checkpoint_path.c_str());
    }
    return 128 + ctx.stopped_by();
}

}  // namespace

int run_table(const table::request& t, run::context& ctx) {
    try {
        const table::result done = table::compute_table(t, ctx);
        if (done.outcome == run::run_outcome::stopped) return stopped(t, done, ctx);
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
            return stopped(t, done, ctx);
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
