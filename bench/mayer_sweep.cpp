// Sweeps the reference mixture of the Mayer-sampling method at one order and
// dimension: for each candidate share of trees, chains and rings, the
// per-configuration deviation, the time a configuration and the difficulty
// (standard error x sqrt(CPU seconds), units of b2^(n-1)), one thread.
// Usage: mayer_sweep ORDER DIMENSION CONFIGURATIONS [SEED]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "mayer/method.hpp"

namespace {

double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: mayer_sweep ORDER DIMENSION CONFIGURATIONS [SEED]\n");
        return 2;
    }
    const int order = std::atoi(argv[1]);
    const int dimension = std::atoi(argv[2]);
    const auto count = std::strtoull(argv[3], nullptr, 10);
    const auto seed = static_cast<std::uint32_t>(argc > 4 ? std::atoi(argv[4]) : 1);
    const quorbel::mayer::mixture candidates[] = {
        {1.0, 0.0, 0.0}, {0.5, 0.5, 0.0},   {0.5, 0.0, 0.5}, {0.3, 0.0, 0.7},  {0.2, 0.0, 0.8},
        {0.1, 0.0, 0.9}, {0.25, 0.15, 0.6}, {0.2, 0.1, 0.7}, {0.15, 0.1, 0.75}};
    for (const quorbel::mayer::mixture& m : candidates) {
        const quorbel::mayer::sampler s({order, dimension, seed}, m);
        quorbel::mayer::workspace w;
        quorbel::mayer::tally t;
        const double start = cpu_seconds();
        s.evaluate(0, count, t, w);
        const double cpu = cpu_seconds() - start;
        const quorbel::mayer::estimate e = quorbel::mayer::finish(s, t);
        std::printf("%d %d %.2f %.2f %.2f sd %.4g us %.4g difficulty %.4g clipped %llu\n", order,
                    dimension, m.trees, m.chains, m.rings, e.sample_sd,
                    1e6 * cpu / static_cast<double>(count), e.error * std::sqrt(cpu),
                    static_cast<unsigned long long>(e.clipped));
    }
    return 0;
}
