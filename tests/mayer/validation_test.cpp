// Long runs through the sampler's interface against exact values (d = 1:
// every B_n/b2^(n-1) = 1; d = 2, 3, 4 low orders) and against published 3D
// values of B5 to B8 (Clisby & McCoy, J. Stat. Phys. 122, 15 (2006)), and
// beyond 16 points or 16 dimensions against Zhang & Pettitt's table. Each
// check asks for agreement within four combined standard errors and for a
// standard error below a bound, so that a wide bar cannot pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

#include "mayer/method.hpp"

namespace quorbel::mayer {
namespace {

struct validation_case {
    int order;
    int dimension;
    std::uint64_t configurations;
    double reference;
    double reference_error;  // of the published value
    double error_bound;      // the largest standard error accepted
    const char* name;
};

// Every processor takes a contiguous share of whole groups; the tallies
// merge exactly, so the result is the same on any number of processors.
estimate run(const validation_case& c) {
    const sampler s({c.order, c.dimension, 2024u});
    const auto group = static_cast<std::uint64_t>(s.arrangements());
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    std::vector<tally> parts(threads);
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) {
        pool.emplace_back([&, k] {
            workspace w;
            const std::uint64_t lo = k == 0 ? 0 : c.configurations * k / threads / group * group;
            const std::uint64_t hi = k + 1 == threads
                                         ? c.configurations
                                         : c.configurations * (k + 1) / threads / group * group;
            s.evaluate(lo, hi - lo, parts[k], w);
        });
    }
    for (std::thread& t : pool)
        t.join();
    tally total;
    for (const tally& p : parts)
        total.merge(p);
    return finish(s, total);
}

class AgainstReference : public ::testing::TestWithParam<validation_case> {};

TEST_P(AgainstReference, AgreesWithinFourStandardErrors) {
    const validation_case& c = GetParam();
    const estimate e = run(c);
    std::printf("%s: %.8f +- %.8f (reference %.8f), per configuration %.4f\n", c.name, e.value,
                e.error, c.reference, e.sample_sd);
    const double combined = std::sqrt(e.error * e.error + c.reference_error * c.reference_error);
    EXPECT_NEAR(e.value, c.reference, 4.0 * combined)
        << c.name << ": " << e.value << " +- " << e.error << " (b2)^" << c.order - 1;
    EXPECT_LT(e.error, c.error_bound) << c.name;
    EXPECT_EQ(e.clipped, 0u) << c.name;
}

constexpr double pi = std::numbers::pi;
const double sqrt3 = std::sqrt(3.0);

INSTANTIATE_TEST_SUITE_P(
    Coefficients, AgainstReference,
    ::testing::Values(validation_case{3, 1, 3000000, 1.0, 0.0, 4.5e-4, "d1_B3"},
                      validation_case{4, 1, 2000000, 1.0, 0.0, 6.5e-4, "d1_B4"},
                      validation_case{5, 1, 1500000, 1.0, 0.0, 1.2e-3, "d1_B5"},
                      validation_case{6, 1, 2500000, 1.0, 0.0, 1.3e-3, "d1_B6"},
                      validation_case{3, 2, 4000000, 4.0 / 3.0 - sqrt3 / pi, 0.0, 4.5e-4, "d2_B3"},
                      validation_case{4, 2, 6000000, 2.0 - 4.5 * sqrt3 / pi + 10.0 / (pi * pi), 0.0,
                                      5.0e-4, "d2_B4"},
                      validation_case{3, 3, 4000000, 0.625, 0.0, 4.5e-4, "d3_B3"},
                      validation_case{4, 3, 4000000, 0.286949505982135624, 0.0, 3.0e-4, "d3_B4"},
                      validation_case{4, 4, 8000000, 0.151846062, 0.0, 3.2e-4, "d4_B4"},
                      validation_case{5, 3, 5000000, 0.11025161, 1.3e-7, 3.0e-4, "d3_B5"},
                      validation_case{6, 3, 11000000, 0.03888188, 2.3e-7, 2.4e-4, "d3_B6"},
                      validation_case{7, 3, 10000000, 0.01302354, 4.5e-7, 3.0e-4, "d3_B7"},
                      validation_case{8, 3, 8000000, 4.18300e-3, 5.2e-7, 8.0e-4, "d3_B8"}),
    [](const auto& p) { return std::string(p.param.name); });

// Above 16 points or 16 dimensions, against the Mayer-sampling table of
// Zhang & Pettitt, Mol. Phys. 112, 1427 (2014): within three combined
// standard errors, with a standard error below a hundredth of the value and
// next to no configuration left out. Only from 20 dimensions, where thetas
// and rings leave to the trees a part within the errors: below, the
// 2-connected graphs with neither a Hamiltonian cycle nor a spanning theta,
// which only the trees reach, are drawn too rarely to weigh, and the runs
// miss their part (1.4 % of B32 in 16 dimensions).
class AgainstPublishedWide : public ::testing::TestWithParam<validation_case> {};

TEST_P(AgainstPublishedWide, AgreesWithinThreeStandardErrors) {
    const validation_case& c = GetParam();
    const estimate e = run(c);
    std::printf("%s: %.6e +- %.2e (reference %.6e +- %.1e), S != 0 %.4f, left out %llu\n", c.name,
                e.value, e.error, c.reference, c.reference_error, e.fraction_nonzero,
                static_cast<unsigned long long>(e.clipped));
    const double combined = std::sqrt(e.error * e.error + c.reference_error * c.reference_error);
    EXPECT_NEAR(e.value, c.reference, 3.0 * combined)
        << c.name << ": " << e.value << " +- " << e.error << " (b2)^" << c.order - 1;
    EXPECT_LT(e.error, c.error_bound) << c.name;
    EXPECT_LE(e.clipped * 10000, e.configurations) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Coefficients, AgainstPublishedWide,
    ::testing::Values(validation_case{24, 50, 400000, -1.13665e-18, 5e-23, 1.1e-20, "d50_B24"},
                      validation_case{63, 50, 150000, 2.91237e-17, 3.2e-21, 2.9e-19, "d50_B63"},
                      validation_case{63, 100, 100000, 1.301357e-51, 5e-57, 1.3e-53, "d100_B63"},
                      validation_case{24, 30, 300000, -4.17667e-9, 4.1e-13, 4.2e-11, "d30_B24"},
                      validation_case{24, 20, 300000, -1.39030e-4, 2.6e-8, 1.4e-6, "d20_B24"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quorbel::mayer
