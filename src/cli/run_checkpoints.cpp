#include "cli/run_checkpoints.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/exit_status.hpp"
#include "cli/file_names.hpp"
#include "cli/job_inputs.hpp"
#include "run/ranks.hpp"
#include "table/table_run.hpp"

namespace quorbel::cli {

namespace {

// Only rank 0 of a job writes checkpoints, and so checks and locks them.
bool writes(const run::context& ctx) {
    return ctx.job == nullptr || ctx.job->rank() == 0;
}

// The outcome of reading c, as a file of this program must be: besides what
// the file layer checks, the header of any method but the table's holds no
// more samples done than asked (a table counts a hundred a unit of its
// entries).
run::read_outcome as_this_programs(run::read_outcome got, const run::checkpoint& c) {
    if (got.problem == run::checkpoint_problem::none && c.method != table::method_name &&
        c.samples_done > static_cast<std::uint64_t>(c.samples_asked)) {
        got.problem = run::checkpoint_problem::corrupt;
    }
    return got;
}

}  // namespace

std::string unread_reason(const run::read_outcome& got) {
    if (got.problem == run::checkpoint_problem::cannot_open) return std::strerror(got.error_number);
    return run::describe(got.problem);
}

const run::read_outcome& resumed_checkpoint::read(const char* path, run::context& ctx) {
    if (!got_ || path_ != path) {
        path_ = path;
        checkpoint_ = run::checkpoint{};
        got_ = as_this_programs(read_shared_checkpoint(ctx, path, checkpoint_), checkpoint_);
    }
    return *got_;
}

std::optional<refusal> read_resume(const char* path, resumed_checkpoint& saved, run::context& ctx,
                                   const std::function<std::string(const run::checkpoint&)>& fits) {
    const run::read_outcome got = saved.read(path, ctx);
    const std::string reason = got.problem == run::checkpoint_problem::none
                                   ? fits(saved.checkpoint())
                                   : unread_reason(got);
    if (reason.empty()) return std::nullopt;
    return resume_refused(path, reason);
}

refusal resume_refused(const std::string& path, const std::string& reason) {
    return refusal_of("Cannot resume from '" + path + "': " + reason + ".\n", status_usage);
}

namespace {

// Whether the checkpoint at path can be saved.
std::optional<refusal> check_saves(const std::string& path, run::context& ctx) {
    if (path.empty()) return std::nullopt;
    const auto e =
        static_cast<int>(from_first_rank(ctx, writes(ctx) ? run::check_writable(path) : 0));
    if (e == 0) return std::nullopt;
    return refusal_of("Cannot write the checkpoint '" + path + "': " + std::strerror(e) + ".\n",
                      status_failure, e);
}

// What rank 0 finds at the -o file: nothing to keep, a checkpoint of this
// program, or another file.
enum class existing : std::int64_t { none, checkpoint, other };

existing existing_file(const char* save_to, const char* resume) {
    struct stat st {};
    if (::stat(save_to, &st) != 0 || !S_ISREG(st.st_mode)) return existing::none;
    if (resume != nullptr && same_file(save_to, resume)) return existing::none;
    run::checkpoint c;
    return as_this_programs(run::read_checkpoint(save_to, c), c).problem ==
                   run::checkpoint_problem::none
               ? existing::checkpoint
               : existing::other;
}

// An existing file at save_to, other than the checkpoint resumed.
std::optional<refusal> refuse_existing(const char* save_to, const char* resume, run::context& ctx) {
    if (save_to == nullptr) return std::nullopt;
    const auto found = static_cast<existing>(from_first_rank(
        ctx,
        static_cast<std::int64_t>(writes(ctx) ? existing_file(save_to, resume) : existing::none)));
    if (found == existing::none) return std::nullopt;
    const std::string why = found == existing::checkpoint
                                ? "it holds a saved run; resume it with -r, or give -o a new file"
                                : "the file exists and is kept; give -o a new file";
    return refusal_of("Cannot write the checkpoint '" + std::string(save_to) + "': " + why + ".\n",
                      status_failure, EEXIST);
}

// The lock of the checkpoint at path, held for the run.
std::optional<refusal> lock_saves(const std::string& path, run::checkpoint_lock& lock,
                                  run::context& ctx) {
    if (path.empty()) return std::nullopt;
    const auto e = static_cast<int>(from_first_rank(ctx, writes(ctx) ? lock.acquire(path) : 0));
    if (e == 0) return std::nullopt;
    const std::string why = e == EWOULDBLOCK ? "another run is using it" : std::strerror(e);
    return refusal_of("Cannot write the checkpoint '" + path + "': " + why + ".\n", status_failure,
                      e);
}

}  // namespace

std::optional<refusal> claim_saves(const std::optional<std::string>& checkpoint,
                                   const std::optional<std::string>& resume, bool report_only,
                                   std::string& path, run::checkpoint_lock& lock,
                                   run::context& ctx) {
    if (report_only) return std::nullopt;
    const std::optional<std::string>& save_to = checkpoint ? checkpoint : resume;
    if (!save_to) return std::nullopt;
    path = *save_to;
    if (auto bad = check_saves(path, ctx)) return bad;
    if (auto bad = lock_saves(path, lock, ctx)) return bad;
    return refuse_existing(checkpoint ? checkpoint->c_str() : nullptr,
                           resume ? resume->c_str() : nullptr, ctx);
}

}  // namespace quorbel::cli
