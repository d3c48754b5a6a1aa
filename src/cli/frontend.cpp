// The front end: reads the command line, chooses and reports the seed, hands
// the run to its method and turns the outcome into a status.
#include "cli/frontend.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/bad_values.hpp"
#include "cli/banner.hpp"
#include "cli/command_line.hpp"
#include "cli/file_names.hpp"
#include "cli/job_inputs.hpp"
#include "cli/method_options.hpp"
#include "cli/methods.hpp"
#include "cli/options.hpp"
#include "cli/prepared_run.hpp"
#include "cli/run_checkpoints.hpp"
#include "cli/run_failure.hpp"
#include "cli/table_mode.hpp"
#include "cli/usage.hpp"
#include "cli/warnings.hpp"
#include "run/checkpoint_file.hpp"
#include "run/checkpoint_lock.hpp"
#include "run/context.hpp"
#include "run/json_output.hpp"
#include "run/processors.hpp"
#include "run/rank_driver.hpp"
#include "run/ranks.hpp"
#include "run/request.hpp"
#include "run/run_policy.hpp"

namespace quorbel {

namespace {

// The checkpoint to resume from, checked against the run the command line
// asks for; an empty reason when it fits. A seed or shot count the command
// line leaves out is taken from it.
std::string check_resume(const run::checkpoint& c, const cli::command_line& s,
                         const cli::method_entry& m, const run_limits& limits, run::request& r) {
    if (c.method != m.name) {
        // A name this program never writes is damage, not another method.
        const bool known =
            cli::find_method(c.method.c_str()) != nullptr || c.method == table::method_name;
        return known ? "checkpoint is of another method"
                     : run::describe(run::checkpoint_problem::corrupt);
    }
    if (c.order != r.order) return "checkpoint is of another order";
    if (std::string why = m.parameters->compare(c.parameters, r.parameters); !why.empty()) {
        return why;
    }
    if (s.seed_given && c.seed != r.seed) return "checkpoint is of another seed";
    // A report of no unit would print a result of nothing.
    if (s.report_only && c.units_done == 0) {
        return c.samples_asked <= m.one_unit_samples(c.order) ? cli::one_unit_done
                                                              : cli::nothing_done;
    }
    if (s.shots_given && !s.report_only && c.samples_asked > r.samples) {
        return "checkpoint asks for more shots than -N";
    }
    // A checkpoint asks for no more than any run may.
    if (!s.shots_given && c.samples_asked > limits.max_shots) return "checkpoint is corrupt";
    r.seed = static_cast<std::int32_t>(c.seed);
    r.seed_from_clock = c.seed_from_clock;
    if (!s.shots_given || s.report_only) r.samples = c.samples_asked;
    // The run's target goes on unless -e gives another.
    if (!(s.target > 0.0)) r.target = c.target;
    r.full_report = r.target > 0.0;
    return {};
}

// The banner, and for a missing order the usage text; false when the order
// is missing.
bool greet(bool has_order, const cli::method_entry* method, run::context& ctx) {
    cli::print_banner(method, ctx);
    if (has_order) return true;
    std::fputs(cli::usage_text().c_str(), ctx.out);
    std::fprintf(ctx.err,
                 "You have to specify de number of the virial coefficient: 2, 3, 4, 5 or 6.\n");
    if (method == cli::find_method("tree")) std::fputs(cli::tree_reach_hint().c_str(), ctx.err);
    return false;
}

// After another method refused its parameters: the tree method's hint, if
// the tree method takes them (its example repeats the -d typed).
void hint_tree_parameters(const cli::command_line& s, const cli::method_entry& tree,
                          std::int64_t order, std::FILE* err) {
    run::parameter_block block;
    std::string refusal;
    if (!tree.parameters->fill(s.method_options, nullptr, block, refusal)) return;
    const run::typed_option* d = s.method_options.last('d');
    std::fputs(cli::tree_hint(order, d != nullptr ? d->number : 0).c_str(), err);
}

// The run the values ask for, or the message of the first value refused. The
// method's parameters not typed are those of `saved`, the block of the
// checkpoint of this method that the run resumes, if given.
bool read_request(const cli::command_line& s, const cli::method_entry& method,
                  const char* order_arg, const run::parameter_block* saved,
                  const run_limits& limits, run::request& r, std::FILE* err) {
    std::int64_t n = 0;
    // The tree method's reach, for the hints after the other methods' refusals.
    const cli::method_entry& tree = *cli::find_method("tree");
    std::string refused;
    if (cli::read_number(order_arg, method.min_order, method.max_order, n) !=
        cli::number_read::in_range) {
        std::fprintf(err, "Cannot compute '%s' coefficient.\n", order_arg);
        std::int64_t typed = 0;
        if (&method == &tree) {
            std::fputs(cli::tree_reach_hint().c_str(), err);
        } else if (cli::read_number(order_arg, tree.min_order, tree.max_order, typed) ==
                   cli::number_read::in_range) {
            std::fputs(cli::tree_hint(typed, 0).c_str(), err);
        }
    } else if (const run::typed_option* o =
                   s.method_options.first_not_in(method.parameters->letters)) {
        std::fprintf(err, "Cannot use -%c with the %s method.\n", o->letter, method.name);
    } else if (!method.parameters->fill(s.method_options, saved, r.parameters, refused)) {
        std::fputs(refused.c_str(), err);
        if (&method != &tree) {
            hint_tree_parameters(s, tree, n, err);
        } else {
            std::fputs(cli::tree_reach_hint().c_str(), err);
        }
    } else if (!cli::refuse_bad_value(s, err) &&
               !(&method == &tree && cli::refuse_partial_count(s, err))) {
        r.order = static_cast<int>(n);
        r.seed = static_cast<std::int32_t>(s.seed);
        r.samples = s.shots;
        r.target = s.target;
        r.full_report = s.target > 0.0;
        // The tree method's runs show their status on a terminal, whatever their options.
        r.status_always = &method == &tree;
        // With a target and no shot count, only the method (and the harness's
        // limit) bounds the run.
        if (s.target > 0.0 && !s.shots_given) {
            r.samples = std::min(method.unlimited_samples(r.order), limits.max_shots);
        }
        return true;
    }
    return false;
}

// Names that no run can use: an empty one, or -J naming the checkpoint that
// the run reads or writes, which the document would overwrite. 0, or the
// status of the message printed.
int check_file_names(const cli::command_line& s, run::context& ctx) {
    for (const auto& [letter, name] :
         {std::pair{'o', s.checkpoint}, std::pair{'r', s.resume}, std::pair{'J', s.json}}) {
        if (name != nullptr && *name == '\0') {
            std::fprintf(ctx.err, "Cannot use an empty file name with -%c.\n", letter);
            return status_usage;
        }
    }
    if (s.json == nullptr || std::strcmp(s.json, "-") == 0) return 0;
    // Rank 0's files are the ones written: the job takes its answer.
    const bool first = ctx.job == nullptr || ctx.job->rank() == 0;
    bool same = false;
    for (const char* other : {s.checkpoint, s.resume})
        same = same || (first && other != nullptr && cli::same_file(s.json, other));
    if (cli::from_first_rank(ctx, same ? 1 : 0) == 0) return 0;
    std::fprintf(ctx.err, "Cannot write '%s': it is the checkpoint of the run.\n", s.json);
    return status_usage;
}

// The checkpoint to resume from and the one to save to, locked for this run;
// 0, or the status of the message printed.
int prepare_checkpoints(const cli::command_line& s, const cli::method_entry& method,
                        const run_limits& limits, cli::prepared_run& p, run::context& ctx) {
    run::request& r = p.request;
    if (s.resume != nullptr) {
        const int status = cli::read_resume(s.resume, p.saved, ctx, [&](const run::checkpoint& c) {
            return check_resume(c, s, method, limits, r);
        });
        if (status != 0) return status;
        r.resume = &p.saved;
        r.report_only = s.report_only;
    }
    // A report computes nothing, so it saves nothing.
    if (s.report_only) return 0;
    if (s.checkpoint != nullptr) {
        r.checkpoint_path = s.checkpoint;
    } else if (s.resume != nullptr) {
        r.checkpoint_path = s.resume;
    }
    p.checkpoint_error = cli::check_saves(r.checkpoint_path, ctx);
    if (p.checkpoint_error == 0)
        p.checkpoint_error = cli::lock_saves(r.checkpoint_path, p.lock, ctx);
    // The file -o names is looked at under its lock.
    if (p.checkpoint_error == 0)
        p.checkpoint_error = cli::refuse_existing(s.checkpoint, s.resume, ctx);
    return p.checkpoint_error == 0 ? 0 : status_failure;
}

// Before a run: the JSON document's folder, as the checkpoint's is; 0, or
// the status of the message printed.
int prepare_json(const std::string& path, run::context& ctx) {
    if (path.empty()) return 0;
    const bool writes = ctx.job == nullptr || ctx.job->rank() == 0;
    const auto e =
        static_cast<int>(cli::from_first_rank(ctx, writes ? run::check_json_writable(path) : 0));
    if (e == 0) return 0;
    std::fprintf(ctx.err, "Cannot write '%s': %s.\n", path.c_str(), std::strerror(e));
    return status_failure;
}

// Runs the method and turns its outcome, or the failure that ended it, into
// a status.
int run_method(const cli::method_entry& method, const run::request& r, const char* resume,
               run::context& ctx) {
    try {
        // A job of one rank is a process alone.
        const run::run_outcome outcome = ctx.job != nullptr && ctx.job->size() > 1
                                             ? method.run_in_job(r, ctx, run::in_job{*ctx.job})
                                             : method.run(r, ctx, run::alone{});
        if (outcome == run::run_outcome::finished) return 0;
        if (!r.checkpoint_path.empty()) {
            std::fprintf(ctx.err, "Stopped; the state of the run is saved in '%s'.\n",
                         r.checkpoint_path.c_str());
        }
        return 128 + ctx.stopped_by();
    } catch (...) {
        return cli::report_run_failure(std::current_exception(),
                                       {resume, r.checkpoint_path, r.json_path}, ctx.err);
    }
}

// A checkpoint to resume gives the method and the method's parameters the
// command line leaves out, and with no order after it the order; false when
// it cannot be read, after its message if `report` (else the message comes
// as before, once the order is checked).
bool take_from_checkpoint(cli::command_line& s, std::string& order,
                          std::optional<run::parameter_block>& parameters, bool report,
                          run::context& ctx) {
    run::checkpoint c;
    const run::read_outcome got = cli::read_shared_checkpoint(ctx, s.resume, c);
    if (got.problem != run::checkpoint_problem::none) {
        if (!report) return false;
        cli::print_banner(cli::find_method(s.method), ctx);
        std::fprintf(ctx.err, "Cannot resume from '%s': %s.\n", s.resume,
                     cli::unread_reason(got).c_str());
        return false;
    }
    // A method this program does not have, or an order beyond its method's,
    // is damage: said so, naming the checkpoint, rather than as a bad order.
    const cli::method_entry* m = cli::find_method(c.method.c_str());
    const bool table = c.method == table::method_name;
    if (report && !table && (m == nullptr || c.order < m->min_order || c.order > m->max_order)) {
        cli::print_banner(cli::find_method(s.method), ctx);
        std::fprintf(ctx.err, "Cannot resume from '%s': %s.\n", s.resume,
                     run::describe(run::checkpoint_problem::corrupt));
        return false;
    }
    if (!s.method_given && m != nullptr) s.method = m->name;
    // The parameters of another method's checkpoint would only hide that it is one.
    if (c.method == s.method) parameters = c.parameters;
    order = std::to_string(c.order);
    return true;
}

// What was read differs from what was typed: said once the run goes ahead.
void warn_of_values_read(const cli::command_line& s, int argc, char** argv, const char* order_arg,
                         std::FILE* err) {
    std::vector<std::string> warnings = s.warnings;
    if (std::string w = cli::number_warning("the order", order_arg); !w.empty()) {
        warnings.push_back(w);
    }
    if (std::string w = cli::trailing_warning(argc, argv, s.optind + 1); !w.empty()) {
        warnings.push_back(w);
    }
    for (const std::string& w : warnings)
        std::fputs(w.c_str(), err);
}

int run_command_line(int argc, char** argv, run::context& ctx, const run_limits& limits) {
    cli::prepared_run p;
    if (const int status = cli::prepare_command_line(argc, argv, ctx, limits, p); status != 0) {
        return status;
    }
    if (p.answered) return 0;
    if (p.is_table) return cli::run_table(p.table, ctx);
    return run_method(*p.method, p.request, p.line.resume, ctx);
}

}  // namespace

int cli::prepare_command_line(int argc, char** argv, run::context& ctx, const run_limits& limits,
                              cli::prepared_run& p) {
    p.line = cli::parse_command_line(argc, argv, limits, ctx.err);
    cli::command_line& s = p.line;
    // --help or --version where the options end, and nothing after it.
    if (s.dashes != nullptr && s.optind >= argc &&
        (std::strcmp(s.dashes, "--help") == 0 || std::strcmp(s.dashes, "--version") == 0)) {
        const std::string text = s.dashes[2] == 'h' ? cli::help_text() : cli::version_text();
        std::fputs(text.c_str(), ctx.out);
        p.answered = true;
        return 0;
    }
    ctx.verbose = s.verbose;
    // A JSON document on standard output stands in place of every text line.
    ctx.text = s.json == nullptr || std::strcmp(s.json, "-") != 0;
    if (!ctx.text) ctx.verbose = false;
    // -r FILE alone of a table resumes the table (a job of more than one
    // rank is told that it cannot run one).
    if (s.table == nullptr && s.resume != nullptr && s.optind >= argc && !s.method_given) {
        const cli::saved_table saved = cli::table_of_checkpoint(s.resume, p.table_text);
        if (saved == cli::saved_table::table) s.table = p.table_text.c_str();
        if (saved == cli::saved_table::damaged) {
            cli::print_banner(cli::find_method("tree"), ctx);
            std::fprintf(ctx.err, "Cannot resume from '%s': %s.\n", s.resume,
                         run::describe(run::checkpoint_problem::corrupt));
            return status_usage;
        }
    }
    if (s.table != nullptr) {
        p.is_table = true;
        if (const int status = check_file_names(s, ctx); status != 0) return status;
        if (const int status = cli::prepare_table(s, ctx, limits, p); status != 0) return status;
        return prepare_json(p.table.json_path, ctx);
    }

    // -r FILE (or -p FILE) alone: the checkpoint says what run it is.
    const bool from_checkpoint = s.resume != nullptr && s.optind >= argc;
    std::string saved_order;
    std::optional<run::parameter_block> saved_parameters;
    if ((from_checkpoint || (s.resume != nullptr && !s.method_given)) &&
        !take_from_checkpoint(s, saved_order, saved_parameters, from_checkpoint, ctx) &&
        from_checkpoint) {
        return status_usage;
    }
    const char* order_arg = from_checkpoint ? saved_order.c_str() : argv[s.optind];

    const cli::method_entry* method = cli::find_method(s.method);
    if (!greet(from_checkpoint || s.optind < argc, method, ctx)) return status_usage;
    if (method == nullptr) {
        std::fprintf(ctx.err, "Cannot use method '%s'.\n", s.method);
        return status_usage;
    }
    p.method = method;
    run::request& r = p.request;
    if (!read_request(s, *method, order_arg, saved_parameters ? &*saved_parameters : nullptr,
                      limits, r, ctx.err)) {
        return status_usage;
    }
    if (const int status = check_file_names(s, ctx); status != 0) return status;
    if (const int status = prepare_checkpoints(s, *method, limits, p, ctx); status != 0) {
        return status;
    }
    warn_of_values_read(s, argc, argv, order_arg, ctx.err);
    // The other ranks of a job count the same tallies but write no file.
    if (s.json != nullptr) r.json_path = ctx.job != nullptr && ctx.job->rank() != 0 ? "-" : s.json;
    if (const int status = prepare_json(r.json_path, ctx); status != 0) return status;

    if (r.resume == nullptr && r.seed == cli::time_seed) {
        r.seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(
            cli::from_first_rank(ctx, static_cast<std::int64_t>(std::time(nullptr)))));
        r.seed_from_clock = true;
    }
    if (ctx.verbose) std::fprintf(ctx.out, "Random seed %d.\n", r.seed);
    // Every processor unless -j says otherwise, and never more than -j may ask.
    r.threads = static_cast<int>(
        s.threads > 0 ? s.threads
                      : std::min<std::int64_t>(run::available_processors(), limits.max_threads));
    return 0;
}

int quorbel_main(int argc, char** argv, std::FILE* out, std::FILE* err, const run_limits& limits,
                 const std::atomic<int>* stop, run::ranks* job) {
    run::context ctx;
    ctx.job = job;
    ctx.out = out;
    ctx.err = err;
    ctx.stop = stop;
    int status = 0;
    try {
        status = run_command_line(argc, argv, ctx, limits);
    } catch (const run::output_lost&) {
        // Reported below, with its reason, like any other lost output.
        status = status_failure;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "Not enough memory for the run.\n");
        status = status_failure;
    } catch (const std::system_error& e) {
        std::fprintf(err, "Cannot start the threads: %s.\n", e.code().message().c_str());
        status = status_failure;
    }
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        const int reason = errno != 0 ? errno : ctx.output_errno.load();
        std::fprintf(err, "Cannot write the output: %s.\n",
                     reason != 0 ? std::strerror(reason) : "write error");
        if (status == 0) status = status_failure;
    }
    return status;
}

}  // namespace quorbel
