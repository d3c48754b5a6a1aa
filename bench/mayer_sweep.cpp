// Sweeps the reference mixture of the Mayer-sampling method at one order and
// dimension: for each candidate share of trees, chains and rings, the
// per-configuration deviation, the time a configuration and the difficulty
// (standard error x sqrt(CPU seconds), units of b2^(n-1)), one thread.
// With several seeds the variances are pooled (a rare huge value in one
// seed counts in full, as it would in a long run) and the largest deviation
// of one seed over the smallest is printed too: far from 1, the tail of
// that mixture is heavy. So is a large share of the pooled sum of squares
// carried by the ten largest group totals (top10). Mixtures given as
// TREES,CHAINS,RINGS[,GROUP] after the seeds replace the built-in
// candidates; GROUP is the configurations a draw of steps serves (the
// default of the order and dimension when left out); a GROUP alone takes
// the order's own mixture.
// Usage: mayer_sweep ORDER DIMENSION CONFIGURATIONS [SEED] [SEEDS] [T,C,R[,G] | G ...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

#include "mayer/method.hpp"

namespace {

double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: mayer_sweep ORDER DIMENSION CONFIGURATIONS [SEED] [SEEDS] [T,C,R[,G] ...]\n");
        return 2;
    }
    const int order = std::atoi(argv[1]);
    const int dimension = std::atoi(argv[2]);
    const auto count = std::strtoull(argv[3], nullptr, 10);
    const auto seed = static_cast<std::uint32_t>(argc > 4 ? std::atoi(argv[4]) : 1);
    const int seeds = argc > 5 ? std::atoi(argv[5]) : 1;
    const int group = quorbel::mayer::default_arrangements(order, dimension);
    std::vector<std::pair<quorbel::mayer::mixture, int>> candidates;
    for (const quorbel::mayer::mixture& m : std::vector<quorbel::mayer::mixture>{{1.0, 0.0, 0.0},
                                                                                 {0.5, 0.5, 0.0},
                                                                                 {0.5, 0.0, 0.5},
                                                                                 {0.3, 0.0, 0.7},
                                                                                 {0.2, 0.0, 0.8},
                                                                                 {0.1, 0.0, 0.9},
                                                                                 {0.25, 0.15, 0.6},
                                                                                 {0.2, 0.1, 0.7},
                                                                                 {0.15, 0.1, 0.75},
                                                                                 {0.35, 0.15, 0.5},
                                                                                 {0.3, 0.2, 0.5},
                                                                                 {0.25, 0.25, 0.5},
                                                                                 {0.3, 0.1, 0.6},
                                                                                 {0.2, 0.2, 0.6},
                                                                                 {0.25, 0.35, 0.4},
                                                                                 {0.25, 0.45, 0.3}})
        candidates.emplace_back(m, group);
    if (argc > 6) {
        candidates.clear();
        for (int a = 6; a < argc; ++a) {
            quorbel::mayer::mixture m;
            int g = group;
            if (std::strchr(argv[a], ',') == nullptr) {
                // A group size alone, at the order's own mixture.
                g = std::atoi(argv[a]);
                candidates.emplace_back(quorbel::mayer::default_mixture(order, dimension), g);
                continue;
            }
            const int read =
                std::sscanf(argv[a], "%lf,%lf,%lf,%d", &m.trees, &m.chains, &m.rings, &g);
            if (read < 3) {
                std::fprintf(stderr, "mayer_sweep: a mixture is TREES,CHAINS,RINGS[,GROUP]\n");
                return 2;
            }
            candidates.emplace_back(m, g);
        }
    }
    for (const auto& [m, g] : candidates) {
        double variance = 0.0;
        double cpu = 0.0;
        double largest = 0.0;
        double smallest = 0.0;
        unsigned long long clipped = 0;
        double squares = 0.0;
        std::vector<double> top;  // the largest squares met, a min-heap
        for (int k = 0; k < seeds; ++k) {
            const quorbel::mayer::sampler s(
                {order, dimension, seed + static_cast<std::uint32_t>(k)}, m, g);
            quorbel::mayer::workspace w;
            quorbel::mayer::tally t;
            const double start = cpu_seconds();
            const auto size = static_cast<std::uint64_t>(g);
            for (std::uint64_t i = 0; i < count; i += size) {
                const double before = static_cast<double>(t.sum);
                s.evaluate(i, std::min<std::uint64_t>(size, count - i), t, w);
                const double v = (static_cast<double>(t.sum) - before) * 0x1p-40;
                squares += v * v;
                if (top.size() < 10) {
                    top.push_back(v * v);
                    std::push_heap(top.begin(), top.end(), std::greater<>());
                } else if (v * v > top.front()) {
                    std::pop_heap(top.begin(), top.end(), std::greater<>());
                    top.back() = v * v;
                    std::push_heap(top.begin(), top.end(), std::greater<>());
                }
            }
            cpu += cpu_seconds() - start;
            const quorbel::mayer::estimate e = quorbel::mayer::finish(s, t);
            variance += e.sample_sd * e.sample_sd;
            if (k == 0 || e.sample_sd > largest) largest = e.sample_sd;
            if (k == 0 || e.sample_sd < smallest) smallest = e.sample_sd;
            clipped += e.clipped;
        }
        double heaviest = 0.0;
        for (const double q : top)
            heaviest += q;
        const double configurations = static_cast<double>(count) * seeds;
        const double sd = std::sqrt(variance / seeds);
        std::printf("%d %d %.2f %.2f %.2f group %d sd %.4g us %.4g difficulty %.4g clipped %llu",
                    order, dimension, m.trees, m.chains, m.rings, g, sd, 1e6 * cpu / configurations,
                    sd * std::sqrt(cpu / configurations), clipped);
        std::printf(" top10 %.3f", squares > 0.0 ? heaviest / squares : 0.0);
        if (seeds > 1) std::printf(" spread %.3g", smallest > 0.0 ? largest / smallest : 0.0);
        std::printf("\n");
    }
    return 0;
}
