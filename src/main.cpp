// quorbel: the virial coefficients B2 to B6 of hard spheres by Monte Carlo
// integration of their Ree–Hoover diagrams.
#include <csignal>
#include <cstdio>

#include "frontend.hpp"
#include "integrate.hpp"

namespace {

extern "C" void request_stop(int sig) {
    quorbel::stop_signal.store(sig);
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
    return quorbel::quorbel_main(argc, argv, stdout, stderr);
}
