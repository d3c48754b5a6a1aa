// The reference draws: uniform points of the d-ball, Pruefer trees uniform
// over all labelled trees, uniform orders, and rings that close.
#include "mayer/reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "mayer/ball_point.hpp"

namespace quorbel::mayer {
namespace {

// Pearson's statistic of counts against equal expectations.
double chi_square(const std::vector<double>& counts) {
    double total = 0.0;
    for (const double c : counts)
        total += c;
    const double expected = total / static_cast<double>(counts.size());
    double x2 = 0.0;
    for (const double c : counts)
        x2 += (c - expected) * (c - expected) / expected;
    return x2;
}

// A loose upper quantile of chi-square with k degrees of freedom (mean k,
// variance 2k): six standard deviations.
double chi_bound(std::size_t k) {
    return static_cast<double>(k) + 6.0 * std::sqrt(2.0 * static_cast<double>(k));
}

class BallInDimension : public ::testing::TestWithParam<int> {};

// |x|^d is uniform on (0, 1) for a uniform point of the ball, and each
// coordinate has mean 0 and mean square 1/(d+2).
TEST_P(BallInDimension, RadiusAndCoordinatesAreUniform) {
    const int d = GetParam();
    constexpr int draws = 40000;
    std::vector<double> bins(20, 0.0);
    std::vector<double> mean(static_cast<std::size_t>(d), 0.0);
    std::vector<double> square(static_cast<std::size_t>(d), 0.0);
    double x[max_dimension];
    for (int i = 0; i < draws; ++i) {
        sample_stream r(7u, static_cast<std::uint64_t>(i));
        ball_point(r, d, x);
        double r2 = 0.0;
        for (int c = 0; c < d; ++c) {
            r2 += x[c] * x[c];
            mean[static_cast<std::size_t>(c)] += x[c];
            square[static_cast<std::size_t>(c)] += x[c] * x[c];
        }
        ASSERT_LT(r2, 1.0);
        const double u = std::pow(std::sqrt(r2), d);
        bins[static_cast<std::size_t>(u * 20.0)] += 1.0;
    }
    EXPECT_LT(chi_square(bins), chi_bound(19)) << "d=" << d;
    const double m2 = 1.0 / (d + 2);
    for (int c = 0; c < d; ++c) {
        const auto uc = static_cast<std::size_t>(c);
        // Coordinate standard deviation sqrt(m2); its mean over the draws.
        EXPECT_NEAR(mean[uc] / draws, 0.0, 5.0 * std::sqrt(m2 / draws)) << "d=" << d << " c=" << c;
        EXPECT_NEAR(square[uc] / draws, m2, 5.0 * m2 * std::sqrt(2.0 / draws))
            << "d=" << d << " c=" << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, BallInDimension, ::testing::Range(1, 17));

// In d = 3 each cell of side 1/8 of the positive octant that holds a grid
// point of the ball has three of the 1023 slots, every other cell none:
// the cells checked one by one from the nearest grid point to the origin,
// in exact integer units of 2^-21.
TEST(BallPoint3, EachCellReachingIntoTheBallHasThreeSlots) {
    std::map<int, int> slots_of_cell;
    double x[3];
    EXPECT_FALSE(ball_point_3_attempt(0, x)) << "slot 0 is no cell";
    for (std::uint64_t slot = 1; slot < 1024; ++slot) {
        ball_point_3_attempt(slot, x);
        int cell = 0;
        for (int c = 2; c >= 0; --c) {
            ASSERT_GT(x[c], 0.0) << "slot " << slot;
            cell = cell * 8 + static_cast<int>(x[c] * 8.0);
        }
        ++slots_of_cell[cell];
    }
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                std::int64_t r2 = 0;  // units of 2^-42
                for (const std::int64_t c : {i, j, k})
                    r2 += (2 * (c << 17) + 1) * (2 * (c << 17) + 1);
                const int want = r2 < (std::int64_t{1} << 42) ? 3 : 0;
                EXPECT_EQ(slots_of_cell[i + 8 * (j + 8 * k)], want)
                    << "cell " << i << " " << j << " " << k;
            }
}

// In d = 2 the 3276 cells that Lemire's multiply chooses from 32 bits are
// the cells of side 1/64 of the positive quadrant that hold a grid point of
// the disc, each once: cell k from the least 32-bit slot mapped to it.
TEST(BallPoint2, CellsAreThoseReachingIntoTheDisc) {
    constexpr std::uint64_t cells = 3276;
    std::map<int, int> chosen;
    for (std::uint64_t k = 0; k < cells; ++k) {
        const std::uint64_t slot = ((k << 32) + cells - 1) / cells;
        double x[2];
        ball_point_2_attempt(slot, x);
        ASSERT_GT(x[0], 0.0);
        ASSERT_GT(x[1], 0.0);
        ++chosen[static_cast<int>(x[0] * 64.0) + 64 * static_cast<int>(x[1] * 64.0)];
    }
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            const std::int64_t a = 2 * (std::int64_t{i} << 14) + 1;  // units of 2^-21
            const std::int64_t b = 2 * (std::int64_t{j} << 14) + 1;
            const int want = a * a + b * b < (std::int64_t{1} << 42) ? 1 : 0;
            EXPECT_EQ(chosen[i + 64 * j], want) << "cell " << i << " " << j;
        }
    double x[2];
    EXPECT_FALSE(ball_point_2_attempt(0, x)) << "slot 0 is below the threshold of 2^32 mod 3276";
}

// The signs and the fine fields of an output place the point on the grid
// midpoint they name, and it is kept exactly when inside the ball.
TEST(BallPoint2, FieldsNameAGridMidpoint) {
    std::uint64_t w = 0x9E3779B97F4A7C15ull;
    constexpr std::uint32_t threshold = (0u - 3276u) % 3276u;
    for (int i = 0; i < 4000; ++i, w = w * 6364136223846793005ull + 1442695040888963407ull) {
        double x[2];
        const bool in = ball_point_2_attempt(w, x);
        double r2 = 0.0;
        for (int c = 0; c < 2; ++c) {
            const std::uint64_t fine = (w >> (34 + 14 * c)) & 0x3FFFu;
            const bool negative = ((w >> (32 + c)) & 1u) != 0;
            const double units = std::abs(x[c]) * 0x1p21;
            ASSERT_EQ(std::signbit(x[c]), negative) << std::hex << w;
            ASSERT_EQ(std::fmod(units, 2.0), 1.0) << std::hex << w;
            const auto m = static_cast<std::uint64_t>((units - 1.0) / 2.0);
            ASSERT_EQ(m & 0x3FFFu, fine) << std::hex << w;
            ASSERT_LT(m, std::uint64_t{1} << 20) << std::hex << w;
            r2 += x[c] * x[c];
        }
        const bool kept = static_cast<std::uint32_t>((w & 0xFFFFFFFFu) * 3276u) >= threshold;
        EXPECT_EQ(in, kept && r2 < 1.0) << std::hex << w;
    }
}

// The disc points of the circles beyond three dimensions: from 16 bits the
// same 3276 cells, each from 20 products, and the grid of 2^-29 within.
TEST(DiscPoint, CellsAndFields) {
    std::map<int, int> chosen;
    int rejected = 0;
    for (std::uint64_t slot = 0; slot < 65536; ++slot) {
        double a = 0.0;
        double b = 0.0;
        double q = 0.0;
        const bool in = disc_point_attempt(slot, a, b, q);
        if (!in && q < 1.0) {
            ++rejected;
            continue;
        }
        ++chosen[static_cast<int>(a * 64.0) + 64 * static_cast<int>(b * 64.0)];
    }
    EXPECT_EQ(rejected, 16);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            const std::int64_t a = 2 * (std::int64_t{i} << 23) + 1;  // units of 2^-30
            const std::int64_t b = 2 * (std::int64_t{j} << 23) + 1;
            const bool reaches = static_cast<double>(a) * static_cast<double>(a) +
                                     static_cast<double>(b) * static_cast<double>(b) <
                                 0x1p60;
            EXPECT_EQ(chosen[i + 64 * j], reaches ? 20 : 0) << "cell " << i << " " << j;
        }
    std::uint64_t w = 0x243F6A8885A308D3ull;
    for (int i = 0; i < 4000; ++i, w = w * 6364136223846793005ull + 1442695040888963407ull) {
        double x[2];
        double q = 0.0;
        const bool in = disc_point_attempt(w, x[0], x[1], q);
        for (int c = 0; c < 2; ++c) {
            const std::uint64_t fine = (w >> (18 + 23 * c)) & 0x7FFFFFu;
            const double units = std::abs(x[c]) * 0x1p30;  // 2m + 1
            ASSERT_EQ(std::signbit(x[c]), ((w >> (16 + c)) & 1u) != 0) << std::hex << w;
            ASSERT_EQ(std::fmod(units, 2.0), 1.0) << std::hex << w;
            const auto m = static_cast<std::uint64_t>((units - 1.0) / 2.0);
            ASSERT_EQ(m & 0x7FFFFFu, fine) << std::hex << w;
        }
        EXPECT_EQ(q, x[0] * x[0] + x[1] * x[1]);
        const bool kept = ((w & 0xFFFFu) * 3276u & 0xFFFFu) >= 16u;
        EXPECT_EQ(in, kept && q < 1.0) << std::hex << w;
    }
}

// The last coordinate of odd dimensions 5 to 11: a cell is drawn exactly
// when its least grid point (least |z| and level, so the first under the
// falling curve) lies under it as the attempt computes it, or on the cell's
// corner-exact boundary; and the 2^16 products of the cell choice give each
// drawn cell, in rows of increasing level, the same number of times.
TEST(LastCoordinate, CellsUnderTheCurve) {
    for (int half = 2; half <= max_level_half; ++half) {
        std::vector<std::array<int, 2>> drawn;
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) {
                const double z = static_cast<double>(2 * (std::int64_t{i} << 25) + 1) * 0x1p-32;
                const double level = static_cast<double>(2 * (std::int64_t{j} << 22) + 1) * 0x1p-29;
                double p = 1.0;
                for (int k = 0; k < half; ++k)
                    p *= 1.0 - z * z;
                const bool in = level_cell(half, i, j);
                if (level < p) {
                    EXPECT_TRUE(in) << "half " << half << " cell " << i << " " << j;
                }
                // Above the curve by more than a grid step of the level: the
                // corner itself lies above, so the cell is not drawn.
                if (level - 0x1p-28 > p) {
                    EXPECT_FALSE(in) << "half " << half << " " << i << " " << j;
                }
                if (in) drawn.push_back({i, j});
            }
        const auto count = static_cast<std::uint32_t>(drawn.size());
        std::vector<int> times(drawn.size(), 0);
        for (std::uint64_t slot = 0; slot < 65536; ++slot) {
            double z = 0.0;
            double h = 0.0;
            double p = 0.0;
            last_coordinate_attempt(slot, half, z, h, p);
            const std::uint32_t product = static_cast<std::uint32_t>(slot) * count;
            if ((product & 0xFFFFu) < 65536u % count) continue;
            const std::size_t k = product >> 16;
            ASSERT_EQ(static_cast<int>(z * 64.0), drawn[k][0]) << "half " << half;
            ++times[k];
        }
        for (std::size_t k = 0; k < drawn.size(); ++k)
            ASSERT_EQ(times[k], static_cast<int>(65536u / count)) << "half " << half;
    }
}

TEST(BallPoint3, FieldsNameAGridMidpoint) {
    const std::uint64_t words[] = {~std::uint64_t{0},     0x0123456789ABCDEFull,
                                   0xFEDCBA9876543210ull, 0x8000000000001C01ull,
                                   0x00000000FFFF0001ull, 0x5555555555555555ull};
    for (std::uint64_t w : words) {
        for (std::uint64_t i = 0; i < 64;
             ++i, w = w * 6364136223846793005ull + 1442695040888963407ull) {
            double x[3];
            const bool in = ball_point_3_attempt(w, x);
            const std::uint64_t slot = w & 1023u;
            if (slot == 0) {
                EXPECT_FALSE(in);
                continue;
            }
            double r2 = 0.0;
            for (int c = 0; c < 3; ++c) {
                const std::uint64_t fine = (w >> (13 + 17 * c)) & 0x1FFFFu;
                const bool negative = ((w >> (10 + c)) & 1u) != 0;
                const double units = std::abs(x[c]) * 0x1p21;  // 2m + 1, m the grid cell
                ASSERT_EQ(std::signbit(x[c]), negative) << std::hex << w;
                ASSERT_EQ(std::fmod(units, 2.0), 1.0) << std::hex << w;
                const auto m = static_cast<std::uint64_t>((units - 1.0) / 2.0);
                ASSERT_EQ(m & 0x1FFFFu, fine) << std::hex << w;
                ASSERT_LT(m, std::uint64_t{1} << 20) << std::hex << w;
                r2 += x[c] * x[c];
            }
            EXPECT_EQ(in, r2 < 1.0) << std::hex << w;
        }
    }
}

// Bounded integers are those of the plain multiply-and-reject that always
// divides, output for output, for bounds small and near 2^32 (where
// rejections are common), and the stream stays in step with it.
TEST(SampleStream, BelowEqualsThePlainRejection) {
    for (const std::uint32_t bound : {1u, 2u, 3u, 7u, 16u, 1000u, 0x80000001u, 0xFFFFFFFFu}) {
        sample_stream fast(99u, bound);
        sample_stream plain(99u, bound);
        const std::uint32_t threshold = (0u - bound) % bound;
        for (int i = 0; i < 2000; ++i) {
            std::uint64_t product = 0;
            do {
                product = (plain.next64() >> 32) * bound;
            } while (static_cast<std::uint32_t>(product) < threshold);
            ASSERT_EQ(fast.below(bound), static_cast<std::uint32_t>(product >> 32))
                << "bound " << bound << " draw " << i;
        }
        EXPECT_EQ(fast.next64(), plain.next64()) << "bound " << bound;
    }
}

std::uint64_t tree_key(const rooted_tree& t, int n) {
    std::uint64_t key = 0;
    for (int v = 1; v < n; ++v)
        key = key * 16 + static_cast<std::uint64_t>(t.parent[static_cast<std::size_t>(v)]);
    return key;
}

TEST(RandomTree, UniformOverLabelledTrees) {
    for (const int n : {3, 4, 5}) {
        std::map<std::uint64_t, double> seen;
        const int draws = 60000;
        for (int i = 0; i < draws; ++i) {
            sample_stream r(3u, static_cast<std::uint64_t>(i));
            const rooted_tree t = random_tree(r, n);
            for (int v = 1; v < n; ++v)
                ASSERT_GE(t.parent[static_cast<std::size_t>(v)], 0);
            seen[tree_key(t, n)] += 1.0;
        }
        std::size_t cayley = 1;
        for (int i = 0; i < n - 2; ++i)
            cayley *= static_cast<std::size_t>(n);
        ASSERT_EQ(seen.size(), cayley) << "n=" << n;
        std::vector<double> counts;
        counts.reserve(seen.size());
        for (const auto& [k, c] : seen)
            counts.push_back(c);
        EXPECT_LT(chi_square(counts), chi_bound(cayley - 1)) << "n=" << n;
    }
}

TEST(RandomOrder, UniformOverPermutations) {
    for (const bool fix : {false, true}) {
        std::map<std::uint64_t, double> seen;
        for (int i = 0; i < 48000; ++i) {
            sample_stream r(5u, static_cast<std::uint64_t>(i));
            const auto p = random_order(r, 5, fix);
            if (fix) {
                ASSERT_EQ(p[0], 0);
            }
            std::uint64_t key = 0;
            for (int j = 0; j < 5; ++j)
                key = key * 8 + static_cast<std::uint64_t>(p[static_cast<std::size_t>(j)]);
            seen[key] += 1.0;
        }
        ASSERT_EQ(seen.size(), fix ? 24u : 120u);
        std::vector<double> counts;
        counts.reserve(seen.size());
        for (const auto& [k, c] : seen)
            counts.push_back(c);
        EXPECT_LT(chi_square(counts), chi_bound(counts.size() - 1)) << "fixed first " << fix;
    }
}

// Every shape's overlap graph contains the shape: a tree is spanning and
// connected, a chain has a Hamiltonian path, a ring closes on point 0.
TEST(Place, ShapesOverlapAlongTheirBonds) {
    for (const int d : {1, 3, 7}) {
        for (const shape s : {shape::tree, shape::chain, shape::ring}) {
            for (std::uint64_t i = 0; i < 200; ++i) {
                sample_stream r(9u, i);
                std::vector<double> x(static_cast<std::size_t>(8 * d));
                place(s, r, 8, d, x.data());
                for (int c = 0; c < d; ++c)
                    ASSERT_EQ(x[static_cast<std::size_t>(c)], 0.0);
                const graph g = overlaps(8, d, x.data());
                ASSERT_TRUE(connected(g, all_vertices(8)));
                if (s == shape::ring) {
                    ASSERT_GE(degree(g, 0), 2);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorbel::mayer
