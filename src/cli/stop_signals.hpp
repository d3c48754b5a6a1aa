// SIGINT, SIGTERM and SIGHUP ask a run to stop: their handler stores the signal's
// number, which the run reads through its context.
#pragma once

#include <atomic>

namespace quorbel::cli {

// Installs the handlers (with SA_RESTART: a write that a signal interrupts
// resumes, so the run ends by the signal's status, not by a lost output) and
// returns the value they set; the one state a signal handler may touch.
const std::atomic<int>* install_stop_handlers();

}  // namespace quorbel::cli
