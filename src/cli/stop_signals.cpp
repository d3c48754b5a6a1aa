#include "cli/stop_signals.hpp"

#include <csignal>

namespace quorbel::cli {

namespace {

std::atomic<int> stop_signal{0};

extern "C" void request_stop(int sig) {
    stop_signal.store(sig);
}

}  // namespace

const std::atomic<int>* install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal or a batch system's hang-up: the run saves and stops.
    sigaction(SIGHUP, &action, nullptr);
    // A reader that goes away is EPIPE, which each output reports as its own
    // failure (standard output, the JSON file), not a death by SIGPIPE.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    return &stop_signal;
}

}  // namespace quorbel::cli
