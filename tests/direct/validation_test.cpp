// Validation against the known hard-sphere values: B3 to B6, and the two
// diagrams of order 4 one by one, each from a long run with a fixed seed. A
// value must lie within its printed error bar of the reference, and the error
// bar must be below a stated bound, so that a wide bar cannot pass.
//
// All values are in units of b2 = 2π/3 raised to the power n − 1, as on the
// result line. Every check prints one summary line (shots, threads, wall time,
// value and error, reference, deviation in errors) for the release notes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "direct/assemble.hpp"
#include "direct/diagrams.hpp"
#include "direct/numeric.hpp"
#include "mayer/configuration_units.hpp"
#include "run/processors.hpp"
#include "support/unit_hits.hpp"

namespace quorbel::direct {
namespace {

// The reciprocal of b2 as the result line takes it.
constexpr float inverse_b2 = 0.47746482f;

// One check: B_n when diagram is whole_order, otherwise the integral of that
// diagram of order n.
constexpr int whole_order = -1;

struct check {
    const char* name;
    std::int16_t n;
    int diagram;
    std::int64_t shots;
    std::uint32_t seed;
    long double reference;        // in units of b2^(n−1)
    long double reference_error;  // its own uncertainty, 0 when exact
    long double bound;            // the error bar must be below this
};

// References:
//   B3 = 5/8 and B4 = 0.286949505982135624 exactly (analytic);
//   B5 = 0.11025161(13), B6 = 0.03888188(23) (Zhang & Pettitt 2014; Clisby &
//   McCoy 2006 give 0.110252(1) and 0.03888198(91));
//   order 4: the ring of four f-bonds integrates to −0.079403952142915007 and
//   the complete diagram to −1.266903952142915007, exactly.
// The error bar is three standard errors per diagram, added linearly over the
// diagrams: the standard error of a value is a third of its bar for a single
// diagram and less than that for a sum. The bounds keep every bar small
// enough to matter; the B6 bar resolves a bias of 0.005.
const check checks[] = {
    {"B3", 3, whole_order, 200'000'000, 1, 0.625L, 0.0L, 2.5e-4L},
    {"B4", 4, whole_order, 200'000'000, 4211, 0.286949505982135624L, 0.0L, 5e-4L},
    {"B4_ring", 4, 0, 100'000'000, 1964, -0.079403952142915007L, 0.0L, 1e-3L},
    {"B4_complete", 4, 1, 100'000'000, 1964, -1.266903952142915007L, 0.0L, 1.5e-3L},
    {"B5", 5, whole_order, 400'000'000, 2014, 0.11025161L, 0.00000013L, 1.2e-3L},
    {"B6", 6, whole_order, 900'000'000, 2006, 0.03888188L, 0.00000023L, 5e-3L},
};

// Names the check in test listings.
void PrintTo(const check& c, std::ostream* os) {
    *os << c.name;
}

struct estimate {
    long double value;  // in units of b2^(n−1)
    long double error;
};

// B_n and its error, or one diagram's integral and error, in the units of
// the result line, b2^(n−1).
estimate computed(const check& c, int threads) {
    const compiled_order o = compile_order(c.n);
    const coefficient b = assemble(
        o, unit_hits(c.n, static_cast<std::int32_t>(c.seed), c.shots, threads).data(), c.shots);
    const long double p = int_pow(inverse_b2, c.n - 1);
    if (c.diagram == whole_order) {
        return {static_cast<long double>(b.value) * p, static_cast<long double>(b.error) * p};
    }
    const auto d = static_cast<std::size_t>(c.diagram);
    return {static_cast<long double>(b.integrals[d]) * p,
            static_cast<long double>(b.errors[d]) * p};
}

class Reference : public testing::TestWithParam<check> {};

TEST_P(Reference, WithinErrorBar) {
    const check& c = GetParam();
    char what[32];
    if (c.diagram == whole_order) {
        std::snprintf(what, sizeof what, "B%d", c.n);
    } else {
        std::snprintf(what, sizeof what, "order %d diagram %d", c.n, c.diagram);
    }
    const int threads = run::available_processors();
    const auto t0 = std::chrono::steady_clock::now();
    const estimate r = computed(c, threads);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    const long double deviation = r.value - c.reference;
    const double in_errors = r.error > 0 ? static_cast<double>(deviation / r.error)
                                         : std::numeric_limits<double>::infinity();
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-11s %-18s shots %11lld  threads %2d  wall %7.2f s  %.8f +- %.8f (b2)^%d  "
                  "reference %.8f  deviation %+.3f error",
                  c.name, what, static_cast<long long>(c.shots), threads, wall,
                  static_cast<double>(r.value), static_cast<double>(r.error), c.n - 1,
                  static_cast<double>(c.reference), in_errors);
    std::printf("%s\n", line);
    std::fflush(stdout);
    RecordProperty("summary", line);

    EXPECT_GT(r.error, 0.0L) << what << ": no error bar";
    EXPECT_LT(r.error, c.bound) << what << ": error bar " << static_cast<double>(r.error)
                                << " is not below " << static_cast<double>(c.bound);
    EXPECT_LE(std::fabs(deviation), r.error + c.reference_error)
        << what << ": " << static_cast<double>(r.value) << " +- " << static_cast<double>(r.error)
        << " misses the reference " << static_cast<double>(c.reference);
}

INSTANTIATE_TEST_SUITE_P(HardSpheres, Reference, testing::ValuesIn(checks),
                         [](const testing::TestParamInfo<check>& param) {
                             return std::string(param.param.name);
                         });

// The two methods against each other: the direct method's B5 and B6 and the
// Mayer-sampling method's, each with its own standard error (a third of the
// direct method's linear bar, which over-states it), must agree within three
// combined standard errors.
TEST(CrossCheck, DirectAndTreeMethodsAgree) {
    const int threads = run::available_processors();
    const struct {
        int n;
        std::int64_t shots;
        std::int64_t configurations;
        long double bound;  // on the combined standard error
    } cases[] = {{5, 200'000'000, 2'000'000, 1e-3L}, {6, 300'000'000, 2'000'000, 3.5e-3L}};
    for (const auto& c : cases) {
        const check direct_check{
            "direct", static_cast<std::int16_t>(c.n), whole_order, c.shots, 77, 0.0L, 0.0L, 1.0L};
        const estimate d = computed(direct_check, threads);
        const mayer::sampler s(mayer::settings{c.n, 3, 77});
        const mayer::configuration_units units(s, c.configurations);
        run::context ctx;
        ctx.verbose = false;
        run::unit_runner<mayer::configuration_units> runner(units, ctx, threads, {});
        ASSERT_EQ(runner.run(), run::run_outcome::finished);
        const mayer::estimate t = mayer::finish(s, runner.reached().total);
        const long double sigma =
            std::sqrt(d.error * d.error / 9.0L + static_cast<long double>(t.error) * t.error);
        std::printf(
            "B%d: direct %.6Lf +- %.6Lf, tree %.6f +- %.6f (standard errors), "
            "difference %+.2Lf combined errors\n",
            c.n, d.value, d.error / 3.0L, t.value, t.error, (d.value - t.value) / sigma);
        EXPECT_LT(sigma, c.bound) << "B" << c.n;
        EXPECT_LE(std::fabs(d.value - static_cast<long double>(t.value)), 3.0L * sigma)
            << "B" << c.n << ": direct " << static_cast<double>(d.value) << ", tree " << t.value;
    }
}

// The Mayer-sampling method's standard error against the scatter of
// independent runs: twelve seeds, and the spread of their values must match
// the standard error each one prints (their ratio near 1: a heavy tail that
// a run missed shows as a scatter well above its error).
TEST(CrossCheck, TreeErrorsMatchTheScatterOfSeeds) {
    const int threads = run::available_processors();
    const struct {
        int n;
        std::int64_t configurations;
    } cases[] = {{6, 200'000}, {8, 300'000}};
    for (const auto& c : cases) {
        long double sum = 0.0L;
        long double squares = 0.0L;
        long double errors = 0.0L;
        constexpr int seeds = 12;
        for (int seed = 1; seed <= seeds; ++seed) {
            const mayer::sampler s(mayer::settings{c.n, 3, static_cast<std::uint32_t>(seed)});
            const mayer::configuration_units units(s, c.configurations);
            run::context ctx;
            ctx.verbose = false;
            run::unit_runner<mayer::configuration_units> runner(units, ctx, threads, {});
            ASSERT_EQ(runner.run(), run::run_outcome::finished);
            const mayer::estimate e = mayer::finish(s, runner.reached().total);
            sum += e.value;
            squares += static_cast<long double>(e.value) * e.value;
            errors += e.error;
        }
        const long double mean = sum / seeds;
        const long double scatter =
            std::sqrt((squares / seeds - mean * mean) * seeds / (seeds - 1));
        const long double error = errors / seeds;
        std::printf(
            "B%d over %d seeds of %lld configurations: scatter %.3Le, mean standard "
            "error %.3Le, ratio %.2Lf\n",
            c.n, seeds, static_cast<long long>(c.configurations), scatter, error, scatter / error);
        // Twelve seeds estimate a spread to about ±20 %.
        EXPECT_GT(scatter / error, 0.55L) << "B" << c.n;
        EXPECT_LT(scatter / error, 1.6L) << "B" << c.n;
    }
}

}  // namespace
}  // namespace quorbel::direct
