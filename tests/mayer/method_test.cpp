// The sampler through its interface: the normalisers checked in one
// dimension, where ∫ 1[H connected] dr_2..dr_n = n! exactly; reproducibility
// of tallies under any split; the checkpoint bytes; the printed lines.
#include "mayer/method.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <utility>

namespace quorbel::mayer {
namespace {

double factorial(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return f;
}

struct normalisation_case {
    int order;
    mixture shares;
    const char* name;
};

class Normalisation : public ::testing::TestWithParam<normalisation_case> {};

// In 1D every configuration drawn is connected, so E[1 / q] over the draws
// estimates ∫ 1[H connected] = n!: the points in increasing order have
// consecutive gaps below 1 and the order is one of n!. A wrong normaliser of
// any shape moves the mean by its share times its error.
TEST_P(Normalisation, OneDimensionIntegratesToNFactorial) {
    const normalisation_case& c = GetParam();
    const sampler s({c.order, 1, 11u}, c.shares);
    workspace w;
    constexpr int draws = 40000;
    double sum = 0.0;
    double squares = 0.0;
    for (std::uint64_t i = 0; i < draws; ++i) {
        const graph g = s.configuration(i, w);
        ASSERT_TRUE(connected(g, all_vertices(c.order)));
        const double v = std::pow(2.0, c.order - 1) / s.reference_density(g, w);
        sum += v;
        squares += v * v;
    }
    const double mean = sum / draws;
    const double se = std::sqrt((squares / draws - mean * mean) / draws);
    const double exact = factorial(c.order);
    EXPECT_NEAR(mean, exact, 4.0 * se) << c.name << " n=" << c.order;
    EXPECT_LT(se, 0.04 * exact) << c.name << " n=" << c.order;
}

INSTANTIATE_TEST_SUITE_P(Shapes, Normalisation,
                         ::testing::Values(normalisation_case{3, {1.0, 0.0, 0.0}, "trees"},
                                           normalisation_case{5, {1.0, 0.0, 0.0}, "trees"},
                                           normalisation_case{7, {1.0, 0.0, 0.0}, "trees"},
                                           normalisation_case{5, {0.2, 0.8, 0.0}, "chains"},
                                           normalisation_case{5, {0.2, 0.0, 0.8}, "rings"},
                                           normalisation_case{7, {0.3, 0.3, 0.4}, "mixture"},
                                           normalisation_case{8, {0.3, 0.3, 0.4}, "mixture"}),
                         [](const auto& p) {
                             return std::string(p.param.name) + std::to_string(p.param.order);
                         });

// Under the mixture q = Σ w_k N_k / I_k, E[N_k / q] = I_k for each shape k
// with the bounded ratio N_k / q <= I_k / w_k: a sharp check that the three
// normalisers agree with the draws, in 3D as well as in 1D.
TEST(Sampler, EachShapeCountIntegratesToItsNormaliser) {
    for (const int d : {1, 2, 3, 5}) {
        for (const int n : {4, 6, 8}) {
            const sampler s({n, d, 21u}, mixture{0.3, 0.3, 0.4});
            workspace w;
            constexpr int draws = 20000;
            double sum[3] = {0, 0, 0};
            double squares[3] = {0, 0, 0};
            for (std::uint64_t i = 0; i < draws; ++i) {
                const graph g = s.configuration(i, w);
                const double q = s.reference_density(g, w);
                const double v[3] = {static_cast<double>(spanning_trees(g)) / q,
                                     static_cast<double>(hamiltonian_paths(g, w.paths)) / q,
                                     static_cast<double>(hamiltonian_cycles(g, w.paths)) / q};
                for (int k = 0; k < 3; ++k) {
                    sum[k] += v[k];
                    squares[k] += v[k] * v[k];
                }
            }
            const double steps = std::pow(s.ball_volume(), n - 1);
            const double exact[3] = {s.tree_integral() / steps, s.chain_integral() / steps,
                                     s.ring_integral() / steps};
            for (int k = 0; k < 3; ++k) {
                const double mean = sum[k] / draws;
                const double se = std::sqrt((squares[k] / draws - mean * mean) / draws);
                EXPECT_NEAR(mean, exact[k], 4.0 * se) << "d=" << d << " n=" << n << " shape " << k;
                EXPECT_LT(se, 0.01 * exact[k]) << "d=" << d << " n=" << n << " shape " << k;
            }
        }
    }
}

// The normalisers as closed forms: n^(n-2) V^(n-1) and (n!/2) V^(n-1), and
// the ring one against its table value.
TEST(Sampler, NormalisersHaveTheClosedForms) {
    const sampler s({6, 3, 1u}, mixture{0.4, 0.3, 0.3});
    const double v = 4.0 * std::numbers::pi / 3.0;
    EXPECT_DOUBLE_EQ(s.ball_volume(), v);
    EXPECT_NEAR(s.tree_integral(), std::pow(6.0, 4) * std::pow(v, 5), 1e-9 * s.tree_integral());
    EXPECT_NEAR(s.chain_integral(), 360.0 * std::pow(v, 5), 1e-9 * s.chain_integral());
    EXPECT_NEAR(s.ring_integral(), 60.0 * 238.014173, 1e-3);
    // The unit-ball volumes V_d = pi^(d/2) / Gamma(d/2 + 1).
    for (int d = 1; d <= 16; ++d) {
        const sampler t({3, d, 1u});
        EXPECT_NEAR(t.ball_volume(),
                    std::pow(std::numbers::pi, d / 2.0) / std::tgamma(d / 2.0 + 1.0),
                    1e-13 * t.ball_volume())
            << "d=" << d;
    }
}

TEST(Sampler, RejectsWhatItCannotDo) {
    EXPECT_THROW(sampler({1, 3, 0u}), std::invalid_argument);
    EXPECT_THROW(sampler({129, 3, 0u}), std::invalid_argument);
    EXPECT_THROW(sampler({5, 0, 0u}), std::invalid_argument);
    EXPECT_THROW(sampler({5, 129, 0u}), std::invalid_argument);
    EXPECT_THROW(sampler({5, 3, 0u}, mixture{0.0, 0.5, 0.5}), std::invalid_argument);
    // Rings join in every dimension; below four points there is no ring share.
    EXPECT_EQ(sampler({5, 2, 0u}, mixture{0.5, 0.0, 0.5}).shares().rings, 0.5);
    EXPECT_EQ(sampler({3, 5, 0u}, mixture{0.5, 0.0, 0.5}).shares().rings, 0.5);
}

// B2 = b2 exactly: two points of a tree always overlap and S = -1.
TEST(Sampler, SecondCoefficientIsExactlyB2) {
    for (const int d : {1, 2, 3, 8}) {
        const sampler s({2, d, 5u});
        workspace w;
        tally t;
        s.evaluate(0, 1000, t, w);
        const estimate e = finish(s, t);
        EXPECT_EQ(e.value, 1.0) << "d=" << d;
        EXPECT_EQ(e.error, 0.0) << "d=" << d;
    }
}

class Splits : public ::testing::TestWithParam<settings> {};

// One call over [0, N) equals any split between groups into pieces merged
// in any order (a run splits only between units, which hold whole groups).
TEST_P(Splits, MergeOfAnySplitEqualsOneCall) {
    const sampler s(GetParam());
    workspace w;
    constexpr std::uint64_t total = 3000;
    const auto group = static_cast<std::uint64_t>(s.arrangements());
    tally whole;
    s.evaluate(0, total, whole, w);
    ASSERT_GT(whole.nonzero, 0u);
    std::mt19937 pick(17);  // only chooses the cut points in the test
    for (int round = 0; round < 4; ++round) {
        std::vector<std::uint64_t> cuts{0, total};
        for (int k = 0; k < 6; ++k)
            cuts.push_back(pick() % total / group * group);
        std::sort(cuts.begin(), cuts.end());
        std::vector<tally> parts;
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            tally p;
            workspace fresh;
            s.evaluate(cuts[k], cuts[k + 1] - cuts[k], p, fresh);
            parts.push_back(p);
        }
        std::shuffle(parts.begin(), parts.end(), pick);
        tally merged;
        for (const tally& p : parts)
            merged.merge(p);
        EXPECT_EQ(merged, whole) << "round " << round;
    }
}

// The case's name in the test's: its order, dimension and seed.
std::string split_name(const ::testing::TestParamInfo<settings>& info) {
    return "n" + std::to_string(info.param.order) + "_d" + std::to_string(info.param.dimension) +
           "_seed" + std::to_string(info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Settings, Splits,
                         ::testing::Values(settings{5, 3, 1u}, settings{7, 3, 0xFFFFFFFFu},
                                           settings{6, 2, 3u}, settings{6, 12, 6u}),
                         split_name);

TEST(Tally, SavesAndLoadsEveryField) {
    const sampler s({6, 3, 2u});
    workspace w;
    tally t;
    s.evaluate(0, 2000, t, w);
    t.add(-(wide{1} << 60));  // a clipped value reaches the third limb of the squares
    ++t.configurations;
    ++t.biconnected;
    ++t.nonzero;
    ++t.clipped;
    std::vector<std::uint8_t> bytes;
    t.save(bytes, 6, 3);
    ASSERT_EQ(bytes.size(), saved_tally_size);
    const std::uint8_t* p = bytes.data();
    tally back;
    ASSERT_TRUE(tally::load(p, bytes.data() + bytes.size(), back, 6, 3));
    EXPECT_EQ(back, t);
    EXPECT_EQ(p, bytes.data() + bytes.size());
    EXPECT_NE(t.sum_squares[1], 0u);
}

TEST(Tally, RefusesMalformedRecords) {
    tally t;
    t.configurations = 10;
    t.biconnected = 4;
    t.nonzero = 2;
    std::vector<std::uint8_t> bytes;
    t.save(bytes, 6, 3);
    tally out;
    const std::uint8_t* p = bytes.data();
    EXPECT_FALSE(tally::load(p, bytes.data() + bytes.size() - 1, out, 6, 3));  // short
    EXPECT_EQ(p, bytes.data());
    std::vector<std::uint8_t> bad = bytes;
    bad[0] = 'X';  // wrong tag
    p = bad.data();
    EXPECT_FALSE(tally::load(p, bad.data() + bad.size(), out, 6, 3));
    bad = bytes;
    bad[4 + 16] = 9;  // more non-zero samples than biconnected ones
    p = bad.data();
    EXPECT_FALSE(tally::load(p, bad.data() + bad.size(), out, 6, 3));
    bad = bytes;
    bad[0 + 3] = '1';  // an earlier estimator: not corrupt, but older
    p = bad.data();
    EXPECT_FALSE(tally::load(p, bad.data() + bad.size(), out, 6, 3));
    EXPECT_TRUE(tally::older_record(bad.data(), bad.data() + bad.size(), 6, 3));
    EXPECT_FALSE(tally::older_record(bytes.data(), bytes.data() + bytes.size(), 6, 3));
    EXPECT_FALSE(tally::older_record(bytes.data(), bytes.data() + bytes.size(), 8, 2));
    bad = bytes;
    bad[0 + 3] = '9';  // a later revision than this program knows
    p = bad.data();
    EXPECT_FALSE(tally::load(p, bad.data() + bad.size(), out, 6, 3));
    EXPECT_FALSE(tally::older_record(bad.data(), bad.data() + bad.size(), 6, 3));
}

// A record names the order and dimension of its run: read as another run's
// it is refused; a revision-6 record, naming none, is the reader's.
TEST(Tally, ARecordIsOfTheRunItNames) {
    tally t;
    t.configurations = 10;
    t.biconnected = 4;
    t.nonzero = 2;
    t.add(wide{1} << 40);
    std::vector<std::uint8_t> bytes;
    t.save(bytes, 7, 2);
    struct run_case {
        int order;
        int dimension;
        bool loads;
    };
    for (const run_case& c : {run_case{7, 2, true}, run_case{7, 3, false}, run_case{6, 2, false},
                              run_case{2, 7, false}}) {
        const std::uint8_t* p = bytes.data();
        tally back;
        EXPECT_EQ(tally::load(p, bytes.data() + bytes.size(), back, c.order, c.dimension), c.loads)
            << c.order << " points in " << c.dimension << "D";
        if (c.loads) {
            EXPECT_EQ(back, t);
        }
    }
    std::vector<std::uint8_t> six(bytes.begin(), bytes.end() - 8);
    six[3] = '6';
    const std::uint8_t* p = six.data();
    tally back;
    ASSERT_TRUE(tally::load(p, six.data() + six.size(), back, 5, 3));
    EXPECT_EQ(back, t);
    EXPECT_EQ(p, six.data() + six.size());
}

// Revision 4 differs from this estimator at eight points in the plane,
// where its mixture was another, and with revision 5 at four to six points
// in 3D, which had no control graphs; revision 7 where the wide mixture now
// draws thetas: there they are older, elsewhere they load.
TEST(Tally, EarlierRevisionsAreOlderOnlyWhereTheEstimatorChanged) {
    tally t;
    t.configurations = 10;
    t.biconnected = 4;
    t.nonzero = 2;
    t.add(wide{1} << 40);
    t.add(wide{-3} << 39);
    std::vector<std::uint8_t> bytes;
    t.save(bytes, 6, 3);
    struct revision_case {
        std::uint8_t revision;
        int order;
        int dimension;
        bool older;
    };
    for (const revision_case& c :
         {revision_case{'4', 8, 2, true},    revision_case{'4', 6, 3, true},
          revision_case{'4', 8, 3, false},   revision_case{'4', 6, 2, false},
          revision_case{'5', 6, 3, true},    revision_case{'5', 4, 3, true},
          revision_case{'5', 5, 3, true},    revision_case{'5', 7, 3, false},
          revision_case{'5', 3, 3, false},   revision_case{'5', 8, 2, false},
          revision_case{'5', 8, 3, false},   revision_case{'5', 6, 2, false},
          revision_case{'6', 6, 3, false},   revision_case{'6', 8, 2, false},
          revision_case{'7', 24, 20, true},  revision_case{'7', 5, 34, true},
          revision_case{'7', 17, 10, true},  revision_case{'7', 24, 35, false},
          revision_case{'7', 24, 9, false},  revision_case{'7', 4, 20, false},
          revision_case{'7', 16, 12, false}, revision_case{'7', 6, 3, false}}) {
        bytes[3] = c.revision;
        EXPECT_EQ(
            tally::older_record(bytes.data(), bytes.data() + bytes.size(), c.order, c.dimension),
            c.older)
            << "revision " << c.revision << " at " << c.order << " points in " << c.dimension
            << "D";
        const std::uint8_t* p = bytes.data();
        tally back;
        ASSERT_TRUE(tally::load(p, bytes.data() + bytes.size(), back, 6, 3));
        EXPECT_EQ(back, t);
    }
}

// Sums that no run gives: each value is within ±2^60 (fixed point) and
// only the b 2-connected configurations carry one, so |Σ v| <= b·2^60,
// Σ v² <= b·2^120 and Σ v² >= (Σ v)² / b. S may be 0 where a value is not:
// the control graphs give 2-connected graphs of S = 0 a value.
TEST(Tally, RefusesSumsThatCannotOccurTogether) {
    struct sums_case {
        std::uint64_t biconnected;
        std::uint64_t nonzero;  // S != 0, at most the 2-connected
        wide sum;
        std::array<std::uint64_t, 4> squares;
        bool plausible;
        const char* name;
    };
    const wide bound = wide{1} << 60;
    const sums_case cases[] = {
        {0, 0, 0, {0, 0, 0, 0}, true, "nothing"},
        {0, 0, 1, {1, 0, 0, 0}, false, "a sum without values"},
        {2, 2, 6, {18, 0, 0, 0}, true, "two threes"},
        {2, 2, 6, {17, 0, 0, 0}, false, "squares below the square of the mean"},
        {1, 1, bound, {0, 0, 1, 0}, false, "squares off the value"},
        {1, 1, bound + 1, {0, 0, 0, 0}, false, "a value beyond the bound"},
        {1, 1, -bound, {0, std::uint64_t{1} << 56, 0, 0}, true, "one clipped value"},
        {1, 1, 0, {0, 0, 1, 0}, false, "squares beyond the bound"},
        {3, 3, 0, {0, 0, 0, 1}, false, "the top limb"},
        {2, 0, 6, {18, 0, 0, 0}, true, "two threes of S = 0"},
    };
    for (const sums_case& c : cases) {
        tally t;
        t.configurations = 10;
        t.biconnected = c.biconnected;
        t.nonzero = c.nonzero;
        t.sum = c.sum;
        t.sum_squares = c.squares;
        std::vector<std::uint8_t> bytes;
        t.save(bytes, 6, 3);
        const std::uint8_t* p = bytes.data();
        tally out;
        EXPECT_EQ(tally::load(p, bytes.data() + bytes.size(), out, 6, 3), c.plausible) << c.name;
    }
    tally t;
    t.configurations = (std::uint64_t{1} << 62) + 1;
    std::vector<std::uint8_t> bytes;
    t.save(bytes, 6, 3);
    const std::uint8_t* p = bytes.data();
    tally out;
    EXPECT_FALSE(tally::load(p, bytes.data() + bytes.size(), out, 6, 3)) << "beyond a run";
}

// Squares summed in 256 bits: two values whose squares overflow 128 bits.
TEST(Tally, SquaresCarryAcrossLimbs) {
    tally t;
    const wide big = (wide{1} << 70) + 3;
    t.add(big);
    t.add(-big);
    // (2^70 + 3)^2 = 2^140 + 6·2^70 + 9, twice.
    EXPECT_EQ(t.sum, 0);
    EXPECT_EQ(t.sum_squares[0], 18u);
    EXPECT_EQ(t.sum_squares[1], std::uint64_t{12} << 6);
    EXPECT_EQ(t.sum_squares[2], std::uint64_t{2} << 12);
    EXPECT_EQ(t.sum_squares[3], 0u);
}

std::string printed(const sampler& s, const estimate& e) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    print_result(f, s, e);
    std::fclose(f);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

// The bar (three standard errors) keeps two significant digits.
TEST(PrintResult, ErrorShowsTwoDigits) {
    const sampler s({10, 3, 0u});
    estimate e;
    e.order = 10;
    e.value = 4.047e-4;
    e.error = 1.4e-6 / 3.0;
    e.plain_value = 4.047e-4 * 2.0;
    e.plain_error = 1.4e-6 / 3.0 * 2.0;
    EXPECT_EQ(printed(s, e), "B10=0.0008094 +- 0.0000028= (0.0004047 +- 0.0000014)(b2)^9\n");
    e.value = 0.625;
    e.error = 0.01;
    e.plain_value = 2.74;
    e.plain_error = 5.0;
    EXPECT_EQ(printed(s, e), "B10=3 +- 15= (0.625 +- 0.030)(b2)^9\n");
}

TEST(PrintSummary, NamesTheReference) {
    const sampler s({5, 3, 0u}, mixture{0.5, 0.25, 0.25});
    workspace w;
    tally t;
    s.evaluate(0, 500, t, w);
    const estimate e = finish(s, t);
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    print_summary(f, s, e);
    std::fclose(f);
    const std::string out(buffer, size);
    std::free(buffer);
    EXPECT_NE(out.find("Configurations: 500\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0.5000 trees + 0.2500 chains + 0.2500 rings"), std::string::npos) << out;
}

// Above 16 points or 16 dimensions: the tallies over the scale 2^k give back
// the mean of the values sample() finds, to the rounding of the fixed point,
// from 10^-51 (B63 in 100 dimensions) to 10^19 (B128 in 20), and the same
// tallies whichever way the configurations are split.
TEST(Sampler, WidePathTalliesTheValuesItSamples) {
    for (const auto [n, d, count] :
         {std::array<int, 3>{24, 20, 400}, std::array<int, 3>{63, 100, 200},
          std::array<int, 3>{128, 20, 400}, std::array<int, 3>{8, 17, 400}}) {
        const sampler s({n, d, 3u});
        ASSERT_NE(s.wide_path(), nullptr);
        EXPECT_EQ(s.arrangements(), 1);
        workspace w;
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += s.sample(static_cast<std::uint64_t>(i), w);
        tally whole;
        ASSERT_TRUE(s.evaluate(0, static_cast<std::uint64_t>(count), whole, w));
        tally parts;
        tally second;
        ASSERT_TRUE(s.evaluate(0, 37, parts, w));
        ASSERT_TRUE(s.evaluate(37, static_cast<std::uint64_t>(count - 37), second, w));
        parts.merge(second);
        EXPECT_EQ(parts, whole) << n << " " << d;
        const estimate e = finish(s, whole);
        const double unit = std::ldexp(1.0, s.scale_exponent() - fraction_bits);
        EXPECT_NEAR(e.value, sum / count, unit) << n << " " << d;
        EXPECT_NE(e.value, 0.0) << n << " " << d << " " << e.fraction_nonzero;
        EXPECT_TRUE(e.wide);
        EXPECT_EQ(e.clipped, 0u) << n << " " << d;
    }
}

}  // namespace
}  // namespace quorbel::mayer
