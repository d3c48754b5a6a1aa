// Groups of configurations that share their steps: the digits that choose
// an arrangement, the law of the arranged configurations, and the tally of
// a group's total.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "mayer/method.hpp"
#include "mayer/reference.hpp"

namespace quorbel::mayer {
namespace {

using std::size_t;

__extension__ typedef unsigned __int128 product;

// The digits read from each fraction are those of U = floor(w·M / 2^64) in
// mixed radix, the fractions are exactly Lemire's accepted words, and over
// many draws every U below M turns up as often.
TEST(ArrangementDigits, AreTheDigitsOfAUniformInteger) {
    const std::vector<int> radices = {5, 4, 3, 2};  // M = 120, a shuffle of five
    const std::uint64_t m = 120;
    std::vector<double> counts(m);
    for (std::uint64_t i = 0; i < 60000; ++i) {
        sample_stream r(11u, i);
        sample_stream plain(11u, i);
        std::uint64_t w = plain.next64();
        while (static_cast<std::uint64_t>(static_cast<product>(w) * m) < (0 - m) % m)
            w = plain.next64();
        std::uint64_t fraction = r.fraction_below(m);
        ASSERT_EQ(fraction, w);
        std::uint64_t u = 0;
        for (const int radix : radices)
            u = u * static_cast<std::uint64_t>(radix) +
                static_cast<std::uint64_t>(next_digit(fraction, radix));
        ASSERT_EQ(u, static_cast<std::uint64_t>((static_cast<product>(w) * m) >> 64));
        counts[u] += 1.0;
    }
    double x2 = 0.0;
    for (const double c : counts)
        x2 += (c - 500.0) * (c - 500.0) / 500.0;
    EXPECT_LT(x2, 119.0 + 6.0 * std::sqrt(2.0 * 119.0));
}

// A label-free summary of a configuration: its number of bonds and its
// largest degree.
int summary(const graph& g) {
    int most = 0;
    for (int v = 0; v < g.n; ++v)
        most = std::max(most, degree(g, v));
    return edge_count(g) * 16 + most;
}

struct arrangement_case {
    shape s;
    int d;
};

class Arranged : public ::testing::TestWithParam<arrangement_case> {};

// An arranged configuration keeps the shape's bonds, and its summary has the
// law of fresh draws of the shape: two samples of 40000, Pearson's
// two-sample statistic over the summaries met at least 20 times.
TEST_P(Arranged, ConfigurationsHaveTheLawOfFreshDraws) {
    const auto [s, d] = GetParam();
    const int n = 6;
    const walk_densities walks =
        s == shape::ring && has_walk_densities(d) ? walk_densities(n - 1, d) : walk_densities();
    const walk_densities* w = walks.empty() ? nullptr : &walks;
    std::vector<double> x(static_cast<size_t>(n * d));
    std::vector<double> steps(static_cast<size_t>(n * d));
    std::map<int, double> fresh;
    std::map<int, double> again;
    std::vector<double> before(x.size());
    int repeats = 0;  // layouts that repeat the one before them
    for (std::uint64_t i = 0; i < 40000; ++i) {
        sample_stream r(21u, i);
        place(s, r, n, d, x.data(), w);
        fresh[summary(overlaps(n, d, x.data()))] += 1.0;
        sample_stream base(22u, i);
        const shape_links links = place(s, base, n, d, x.data(), w);
        ASSERT_EQ(steps_of(s, links, n, d, x.data(), steps.data()), s == shape::ring ? n : n - 1);
        // The group's stream goes on; its i % 3 + 2-th arrangement is tested.
        rearrange(s, steps.data(), base, n, d, x.data());
        for (std::uint64_t a = 0; a <= i % 3; ++a) {
            before = x;
            rearrange(s, steps.data(), base, n, d, x.data());
        }
        repeats += before == x ? 1 : 0;
        const graph g = overlaps(n, d, x.data());
        ASSERT_TRUE(connected(g, all_vertices(n)));
        if (s != shape::tree) {
            for (int v = 1; v < n; ++v)
                ASSERT_TRUE(adjacent(g, v - 1, v)) << "bond " << v;
        }
        if (s == shape::ring) {
            ASSERT_TRUE(adjacent(g, n - 1, 0));
        }
        again[summary(g)] += 1.0;
    }
    double x2 = 0.0;
    int bins = 0;
    for (const auto& [key, a] : fresh) {
        const double b = again.count(key) != 0 ? again[key] : 0.0;
        if (a + b < 20.0) continue;
        x2 += (a - b) * (a - b) / (a + b);
        ++bins;
    }
    ASSERT_GT(bins, 5);
    // A new layout repeats the last only by the chance of drawing the same
    // digits and signs, at most one in 600 (a ring's 5!·5 choices).
    EXPECT_LT(repeats, 200);
    EXPECT_LT(x2, bins + 6.0 * std::sqrt(2.0 * bins)) << bins << " bins";
}

// The case's name in the test's: its shape and dimension.
std::string arrangement_name(const ::testing::TestParamInfo<arrangement_case>& info) {
    constexpr const char* names[] = {"tree", "chain", "ring"};
    return names[static_cast<int>(info.param.s)] + std::string("_d") + std::to_string(info.param.d);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Arranged,
    ::testing::Values(arrangement_case{shape::tree, 2}, arrangement_case{shape::chain, 2},
                      arrangement_case{shape::tree, 3}, arrangement_case{shape::chain, 3},
                      arrangement_case{shape::ring, 3}, arrangement_case{shape::tree, 8},
                      arrangement_case{shape::chain, 8}, arrangement_case{shape::ring, 2},
                      arrangement_case{shape::ring, 5}),
    arrangement_name);

// The tally of a run holds the sum of every value and the square of each
// group's total, where configuration i of the sampler is the one the run
// evaluates; a range that starts inside a group still draws its steps.
TEST(ArrangementTally, SquaresEachGroupsTotal) {
    const sampler s({6, 3, 4u}, default_mixture(6, 3), 8);
    workspace w;
    tally whole;
    ASSERT_TRUE(s.evaluate(0, 100, whole, w));
    tally expected;
    tally split;
    wide total = 0;
    for (std::uint64_t i = 0; i < 100; ++i) {
        const double v = s.sample(i, w);
        ++expected.configurations;
        total += static_cast<wide>(std::round(v * 0x1p40));
        if (i % 8 == 7 || i == 99) {
            expected.add(total);
            total = 0;
        }
    }
    EXPECT_EQ(whole.sum, expected.sum);
    EXPECT_EQ(whole.sum_squares, expected.sum_squares);
    ASSERT_TRUE(s.evaluate(0, 8, split, w));
    ASSERT_TRUE(s.evaluate(8, 92, split, w));
    EXPECT_EQ(split, whole);

    // Ranges that start inside a group lay out its configurations as the
    // whole group does.
    tally inside;
    wide part = 0;
    std::uint64_t nonzero = 0;
    for (std::uint64_t g = 0; g < 40; ++g) {
        ASSERT_TRUE(s.evaluate(8 * g + 3, 5, inside, w));
        for (std::uint64_t i = 8 * g + 3; i < 8 * g + 8; ++i) {
            std::int64_t sum = 0;
            part += static_cast<wide>(std::round(s.sample(i, w, &sum) * 0x1p40));
            nonzero += sum != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(inside.sum, part);
    EXPECT_EQ(inside.nonzero, nonzero);
    EXPECT_GT(nonzero, 5u);

    // With the squares of 13 groups' totals, the error is that of their mean.
    const estimate e = finish(s, whole);
    const double n = 100.0;
    const double g = 13.0;
    const double squares = static_cast<double>(whole.sum_squares[1]) * 0x1p64 +
                           static_cast<double>(whole.sum_squares[0]);
    const double sum = static_cast<double>(whole.sum);
    const double variance = (squares - sum * sum / g) * (g / (g - 1.0)) / (n * n);
    EXPECT_NEAR(e.error, std::sqrt(variance) * 0x1p-40, 1e-12 * e.error);
    EXPECT_NEAR(e.sample_sd, e.error * 10.0, 1e-12 * e.error);
}

// With groups of one the error is the plain one: the sample deviation over
// the root of the count; the estimate is the values' mean plus the
// controls' exact mean.
TEST(ArrangementTally, GroupsOfOneGiveThePlainError) {
    const sampler s({5, 3, 2u}, default_mixture(5, 3), 1);
    workspace w;
    tally t;
    ASSERT_TRUE(s.evaluate(0, 400, t, w));
    double sum = 0.0;
    double squares = 0.0;
    for (std::uint64_t i = 0; i < 400; ++i) {
        const double v = s.sample(i, w);
        sum += v;
        squares += v * v;
    }
    const double mean = sum / 400.0;
    const double sd = std::sqrt((squares / 400.0 - mean * mean) * 400.0 / 399.0);
    const estimate e = finish(s, t);
    EXPECT_NEAR(e.value, mean + s.control_mean(), 1e-9);
    EXPECT_NEAR(e.sample_sd, sd, 1e-6 * sd);
    EXPECT_NEAR(e.error, sd / 20.0, 1e-6 * sd);
}

TEST(ArrangementTally, AGroupSizeIsAPowerOfTwoUpTo64) {
    for (const int k : {0, 3, 128})
        EXPECT_THROW(sampler({6, 3, 1u}, default_mixture(6, 3), k), std::invalid_argument) << k;
}

}  // namespace
}  // namespace quorbel::mayer
