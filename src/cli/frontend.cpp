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
#include <utility>
#include <vector>

#include "cli/banner.hpp"
#include "cli/command_line.hpp"
#include "cli/file_names.hpp"
#include "cli/job_inputs.hpp"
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

// What was read differs from what was typed: said once the run goes ahead.
void warn_of_values_read(const cli::command_line& s, int argc, char** argv, std::FILE* err) {
    std::vector<std::string> warnings = s.warnings;
    if (s.optind < argc) {
        if (std::string w = cli::number_warning("the order", argv[s.optind]); !w.empty()) {
            warnings.push_back(w);
        }
    }
    if (std::string w = cli::trailing_warning(argc, argv, s.optind + 1); !w.empty()) {
        warnings.push_back(w);
    }
    for (const std::string& w : warnings)
        std::fputs(w.c_str(), err);
}

// Reads and checks the command line, printing its banner, seed line and
// messages on ctx; 0 when the run is ready, else the status of the message
// printed.
int prepare_command_line(int argc, char** argv, run::context& ctx, const run_limits& limits,
                         cli::prepared_run& p);

int run_command_line(int argc, char** argv, run::context& ctx, const run_limits& limits) {
    cli::prepared_run p;
    if (const int status = prepare_command_line(argc, argv, ctx, limits, p); status != 0) {
        return status;
    }
    if (p.answered) return 0;
    if (p.is_table) return cli::run_table(p.table, ctx);
    return run_method(*p.method, p.request, p.asked.resume ? p.asked.resume->c_str() : nullptr,
                      ctx);
}

int prepare_command_line(int argc, char** argv, run::context& ctx, const run_limits& limits,
                         cli::prepared_run& p) {
    cli::command_line s = cli::parse_command_line(argc, argv, limits, ctx.err);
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
    ctx.text = !s.asked.json || *s.asked.json != "-";
    if (!ctx.text) ctx.verbose = false;
    // -r FILE alone of a table resumes the table (a job of more than one
    // rank is told that it cannot run one).
    std::optional<cli::table_request> table;
    if (s.table == nullptr && s.asked.resume && s.optind >= argc && !s.asked.method_given) {
        cli::saved_table saved = cli::table_of_checkpoint(s.asked.resume->c_str(), p.saved, ctx);
        if (saved.refused) {
            cli::print_banner(cli::find_method("tree"), ctx);
            cli::print_refusal(*saved.refused, ctx);
            return saved.refused->status;
        }
        if (saved.table) {
            table = std::move(saved.table);
            table->run = cli::request_of(s);
        }
    }
    if (s.table != nullptr) table = cli::table_request_of(s);
    if (table) {
        p.is_table = true;
        if (auto bad = cli::check_file_names(table->run, ctx)) {
            cli::print_refusal(*bad, ctx);
            return bad->status;
        }
        cli::print_banner(cli::find_method("tree"), ctx);
        if (auto bad = cli::prepare_table(*table, ctx, limits, p)) {
            cli::print_refusal(*bad, ctx);
            return bad->status;
        }
        // Shown before the entries' set-up, which may take minutes at the
        // widest orders and dimensions.
        if (ctx.verbose) {
            std::fprintf(ctx.out, "Random seed %d.\n", p.table.seed);
            std::fflush(ctx.out);
        }
        return prepare_json(p.table.json_path, ctx);
    }

    p.asked = cli::request_of(s);
    if (s.optind < argc) p.asked.order = cli::order_of(argv[s.optind]);
    const std::optional<cli::refusal> refused = cli::prepare_run(p, ctx, limits);
    cli::print_banner(cli::find_method(p.asked.method.c_str()), ctx);
    if (refused) {
        cli::print_refusal(*refused, ctx);
        return refused->status;
    }
    warn_of_values_read(s, argc, argv, ctx.err);
    run::request& r = p.request;
    // The other ranks of a job count the same tallies but write no file.
    if (s.asked.json) {
        r.json_path = ctx.job != nullptr && ctx.job->rank() != 0 ? "-" : *s.asked.json;
    }
    if (const int status = prepare_json(r.json_path, ctx); status != 0) return status;
    cli::settle_run(p, ctx, limits);
    if (ctx.verbose) std::fprintf(ctx.out, "Random seed %d.\n", r.seed);
    return 0;
}

}  // namespace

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
