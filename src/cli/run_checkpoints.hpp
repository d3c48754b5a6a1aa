// The checkpoints of a run on the command line, of a single coefficient and
// of a table alike: the one resumed from, read and checked against the run
// asked for, and the one saved to, checked writable before the run and
// locked while it lasts. Rank 0 of a job reads and writes for every rank.
#pragma once

#include <functional>
#include <string>

#include "run/checkpoint_file.hpp"
#include "run/checkpoint_lock.hpp"
#include "run/context.hpp"

namespace quorbel::cli {

// Why a checkpoint could not be read, as "Cannot resume from '%s': %s." ends.
std::string unread_reason(const run::read_outcome& got);

// Reads the checkpoint at path into saved and checks it with `fits`, which
// gives the reason it does not fit the run asked for, or "" when it fits;
// 0, or the status of the message printed.
int read_resume(const char* path, run::checkpoint& saved, run::context& ctx,
                const std::function<std::string(const run::checkpoint&)>& fits);

// Checks that the checkpoint at path can be saved, before anything is
// computed; 0, or the errno of the message printed.
int check_saves(const std::string& path, run::context& ctx);

// Locks the checkpoint at path for this run; 0, or the errno of the message
// printed (EWOULDBLOCK: another run holds it).
int lock_saves(const std::string& path, run::checkpoint_lock& lock, run::context& ctx);

}  // namespace quorbel::cli
