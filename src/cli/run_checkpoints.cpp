#include "cli/run_checkpoints.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/exit_status.hpp"
#include "cli/job_inputs.hpp"
#include "run/ranks.hpp"

namespace quorbel::cli {

namespace {

// Only rank 0 of a job writes checkpoints, and so checks and locks them.
bool writes(const run::context& ctx) {
    return ctx.job == nullptr || ctx.job->rank() == 0;
}

}  // namespace

std::string unread_reason(const run::read_outcome& got) {
    if (got.problem == run::checkpoint_problem::cannot_open) return std::strerror(got.error_number);
    return run::describe(got.problem);
}

int read_resume(const char* path, run::checkpoint& saved, run::context& ctx,
                const std::function<std::string(const run::checkpoint&)>& fits) {
    const run::read_outcome got = read_shared_checkpoint(ctx, path, saved);
    const std::string reason =
        got.problem == run::checkpoint_problem::none ? fits(saved) : unread_reason(got);
    if (reason.empty()) return 0;
    std::fprintf(ctx.err, "Cannot resume from '%s': %s.\n", path, reason.c_str());
    return status_usage;
}

int check_saves(const std::string& path, run::context& ctx) {
    if (path.empty()) return 0;
    const auto e =
        static_cast<int>(from_first_rank(ctx, writes(ctx) ? run::check_writable(path) : 0));
    if (e != 0) {
        std::fprintf(ctx.err, "Cannot write the checkpoint '%s': %s.\n", path.c_str(),
                     std::strerror(e));
    }
    return e;
}

int lock_saves(const std::string& path, run::checkpoint_lock& lock, run::context& ctx) {
    if (path.empty()) return 0;
    const auto e = static_cast<int>(from_first_rank(ctx, writes(ctx) ? lock.acquire(path) : 0));
    if (e == EWOULDBLOCK) {
        std::fprintf(ctx.err, "Cannot write the checkpoint '%s': another run is using it.\n",
                     path.c_str());
    } else if (e != 0) {
        std::fprintf(ctx.err, "Cannot write the checkpoint '%s': %s.\n", path.c_str(),
                     std::strerror(e));
    }
    return e;
}

}  // namespace quorbel::cli
