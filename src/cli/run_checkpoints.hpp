// The checkpoints of a run on the command line, of a single coefficient and
// of a table alike: the one resumed from, read and checked against the run
// asked for, and the one saved to, checked writable before the run and
// locked while it lasts. Rank 0 of a job reads and writes for every rank.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/refusal.hpp"
#include "run/checkpoint_file.hpp"
#include "run/checkpoint_lock.hpp"
#include "run/context.hpp"

namespace quorbel::cli {

// Why -p refuses a checkpoint saved before its first unit was done (every
// -o run's until its first save).
inline constexpr const char* nothing_done = "checkpoint holds no completed samples yet";
// The same of a run whose count fits in one unit: done or not, it saves none.
inline constexpr const char* one_unit_done =
    "checkpoint holds no completed unit: a run of one unit saves none; run it again to see its "
    "result";

// Why a checkpoint could not be read, as "Cannot resume from '%s': %s." ends.
std::string unread_reason(const run::read_outcome& got);

// The checkpoint that -r names, read once however often the run's
// preparation looks at it (what run it holds, whether it is a table, whether
// it fits the run asked for): every look sees the same bytes, and the file
// is opened once.
class resumed_checkpoint {
  public:
    // The checkpoint at path and the outcome of reading it, read (by rank 0
    // of a job, for every rank) the first time; a later call for another
    // path reads that one.
    const run::read_outcome& read(const char* path, run::context& ctx);
    // As read; the run resumes from it, so it lives as long as the run.
    const run::checkpoint& checkpoint() const { return checkpoint_; }

  private:
    std::string path_;
    std::optional<run::read_outcome> got_;
    run::checkpoint checkpoint_;
};

// Reads the checkpoint at path into saved and checks it with `fits`, which
// gives the reason it does not fit the run asked for, or "" when it fits;
// the refusal when it cannot be read or does not fit.
std::optional<refusal> read_resume(const char* path, resumed_checkpoint& saved, run::context& ctx,
                                   const std::function<std::string(const run::checkpoint&)>& fits);

// "Cannot resume from 'path': reason." (status 255).
refusal resume_refused(const std::string& path, const std::string& reason);

// Claims the checkpoint that a run saves to, -o or else -r (none for a
// report, which saves nothing), into path: checked writable before anything
// is computed, locked while the run lasts, and then, under its lock so that
// no other run writes it meanwhile, never an existing file unless it is the
// one resumed (EEXIST: a checkpoint of this program is to be resumed with
// -r, anything else is kept). The refusal, with its errno (EWOULDBLOCK:
// another run holds the lock), when it cannot be claimed.
std::optional<refusal> claim_saves(const std::optional<std::string>& checkpoint,
                                   const std::optional<std::string>& resume, bool report_only,
                                   std::string& path, run::checkpoint_lock& lock,
                                   run::context& ctx);

}  // namespace quorbel::cli
