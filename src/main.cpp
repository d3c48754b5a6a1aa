// quorbel: the virial coefficients of hard spheres by Monte Carlo
// integration.
#include <cstdio>

#include "cli/frontend.hpp"
#include "cli/stop_signals.hpp"

int main(int argc, char** argv) {
    const std::atomic<int>* stop = quorbel::cli::install_stop_handlers();
    return quorbel::quorbel_main(argc, argv, stdout, stderr, {}, stop);
}
