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

// Reads the checkpoint at path into saved and checks it with `fits`, which
// gives the reason it does not fit the run asked for, or "" when it fits;
// the refusal when it cannot be read or does not fit.
std::optional<refusal> read_resume(const char* path, run::checkpoint& saved, run::context& ctx,
                                   const std::function<std::string(const run::checkpoint&)>& fits);

// Checks that the checkpoint at path can be saved, before anything is
// computed; the refusal, with its errno, when it cannot.
std::optional<refusal> check_saves(const std::string& path, run::context& ctx);

// Before -o saves to save_to, its lock held (lock_saves), so that no other
// run writes the file while it is looked at: an existing file there is
// kept, not replaced, unless it is the checkpoint resumed: refused with
// EEXIST, a checkpoint of this program to be resumed with -r, anything else
// left as it is.
std::optional<refusal> refuse_existing(const char* save_to, const char* resume, run::context& ctx);

// Locks the checkpoint at path for this run; the refusal, with its errno
// (EWOULDBLOCK: another run holds it), when it cannot.
std::optional<refusal> lock_saves(const std::string& path, run::checkpoint_lock& lock,
                                  run::context& ctx);

}  // namespace quorbel::cli
