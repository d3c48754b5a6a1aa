// quorbel: the virial coefficients of hard spheres by Monte Carlo
// integration.
#include <csignal>
#include <cstdio>

#include "cli/frontend.hpp"

namespace {

// The one value a signal handler may touch; the run reads it through its
// context.
std::atomic<int> stop_signal{0};

extern "C" void request_stop(int sig) {
    stop_signal.store(sig);
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = request_stop;
    // A write that the signal interrupts resumes: the run then ends by the
    // signal's status, not by a lost output.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return quorbel::quorbel_main(argc, argv, stdout, stderr, {}, &stop_signal);
}
