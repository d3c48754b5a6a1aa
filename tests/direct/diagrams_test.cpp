// Compiling diagrams: bond lists, f-bond counts, sampling bounds and sampling
// volumes for the whole catalogue and for the patterns at the edges, and the
// numeric helpers the volumes are built from.
#include "direct/diagrams.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <iomanip>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "direct/catalogue.hpp"
#include "direct/numeric.hpp"

namespace quorbel::direct {
namespace {

// Every diagram of the catalogue compiled. Codes are two hexadecimal digits,
// high nibble first: 31 is the pair bond between moving points 1 and 3, 02 the
// origin bond of moving point 2. Bounds are those of moving points 0 to P − 1.
struct Compiled {
    int order;
    int diagram;
    int nf;
    const char* fbonds;
    const char* ebonds;
    const char* bounds;
};

// clang-format off
const Compiled kCatalogue[] = {
    {2, 0, 1, "00", "", "1"},
    {3, 0, 3, "00 01 10", "", "1, 1"},
    {4, 0, 4, "00 01 20 21", "02 10", "1, 1, 2"},
    {4, 1, 6, "00 01 02 10 20 21", "", "1, 1, 1"},
    {5, 0, 10, "00 01 02 03 10 20 30 21 31 32", "", "1, 1, 1, 1"},
    {5, 1, 8, "00 01 02 03 10 20 31 32", "30 21", "1, 1, 1, 1"},
    {5, 2, 7, "00 01 02 20 30 31 32", "03 10 21", "1, 1, 1, 2"},
    {5, 3, 6, "00 01 02 30 31 32", "03 10 20 21", "1, 1, 1, 2"},
    {5, 4, 5, "01 02 20 30 31", "00 03 10 21 32", "2, 1, 1, 2"},
    {6, 0, 15, "00 01 02 03 04 10 20 30 40 21 31 41 32 42 43", "", "1, 1, 1, 1, 1"},
    {6, 1, 13, "00 01 02 03 04 20 30 40 21 31 41 32 42", "10 43", "1, 1, 1, 1, 1"},
    {6, 2, 12, "00 01 02 03 04 20 30 40 21 31 41 42", "10 32 43", "1, 1, 1, 1, 1"},
    {6, 3, 11, "00 01 02 03 04 20 30 40 21 31 41", "10 32 42 43", "1, 1, 1, 1, 1"},
    {6, 4, 10, "00 01 02 03 04 20 30 31 41 42", "10 40 21 32 43", "1, 1, 1, 1, 1"},
    {6, 5, 12, "00 01 02 03 10 20 40 31 41 32 42 43", "04 30 21", "1, 1, 1, 1, 2"},
    {6, 6, 11, "00 01 02 03 20 30 40 31 41 32 42", "04 10 21 43", "1, 1, 1, 1, 2"},
    {6, 7, 11, "00 01 02 03 20 30 40 31 41 42 43", "04 10 21 32", "1, 1, 1, 1, 2"},
    {6, 8, 11, "00 01 02 03 10 20 40 21 41 42 43", "04 30 31 32", "1, 1, 1, 1, 2"},
    {6, 9, 10, "00 01 02 03 20 30 40 31 41 42", "04 10 21 32 43", "1, 1, 1, 1, 2"},
    {6, 10, 10, "00 01 02 03 20 40 31 41 42 43", "04 10 30 21 32", "1, 1, 1, 1, 2"},
    {6, 11, 10, "00 01 02 03 10 20 40 41 42 43", "04 30 21 31 32", "1, 1, 1, 1, 2"},
    {6, 12, 9, "00 01 02 30 40 31 41 32 42", "03 04 10 20 21 43", "1, 1, 1, 2, 2"},
    {6, 13, 9, "00 01 02 20 30 31 41 42 43", "03 04 10 40 21 32", "1, 1, 1, 2, 2"},
    {6, 14, 9, "00 01 02 03 30 40 31 41 42", "04 10 20 21 32 43", "1, 1, 1, 1, 2"},
    {6, 15, 9, "00 01 02 03 20 30 31 41 42", "04 10 40 21 32 43", "1, 1, 1, 1, 2"},
    {6, 16, 9, "00 01 02 03 20 40 41 42 43", "04 10 30 21 31 32", "1, 1, 1, 1, 2"},
    {6, 17, 8, "00 01 02 20 30 41 42 43", "03 04 10 40 21 31 32", "1, 1, 1, 2, 2"},
    {6, 18, 8, "00 01 02 30 40 31 41 42", "03 04 10 20 21 32 43", "1, 1, 1, 2, 2"},
    {6, 19, 8, "00 01 02 30 21 41 42 43", "03 04 10 20 40 31 32", "1, 1, 1, 2, 2"},
    {6, 20, 8, "00 01 02 03 40 41 42 43", "04 10 20 30 21 31 32", "1, 1, 1, 1, 2"},
    {6, 21, 7, "00 01 02 30 41 42 43", "03 04 10 20 40 21 31 32", "1, 1, 1, 2, 2"},
    {6, 22, 6, "00 01 20 31 42 43", "02 03 04 10 30 40 21 41 32", "1, 1, 2, 2, 3"},
};
// clang-format on

// The sampling volumes of the catalogue's bounds, exact single-precision
// values.
struct Volume {
    const char* bounds;
    float volume;
};

const Volume kVolumes[] = {
    {"1", 0x1.0c1524p+2f},               // 4.1887903, bits 0x40860A92
    {"1, 1", 0x1.18bc44p+4f},            // 17.545963, bits 0x418C5E22
    {"1, 1, 2", 0x1.25fc46p+9f},         // 587.9709, bits 0x4412FE23
    {"1, 1, 1", 0x1.25fc46p+6f},         // 73.49636, bits 0x4292FE23
    {"1, 1, 1, 1", 0x1.33dc6p+8f},       // 307.86084, bits 0x4399EE30
    {"1, 1, 1, 2", 0x1.33dc6p+11f},      // 2462.8867, bits 0x4519EE30
    {"2, 1, 1, 2", 0x1.33dc6p+14f},      // 19703.094, bits 0x4699EE30
    {"1, 1, 1, 1, 1", 0x1.42642p+10f},   // 1289.5645, bits 0x44A13210
    {"1, 1, 1, 1, 2", 0x1.42642p+13f},   // 10316.516, bits 0x46213210
    {"1, 1, 1, 2, 2", 0x1.42642p+16f},   // 82532.125, bits 0x47A13210
    {"1, 1, 2, 2, 3", 0x1.10047cp+21f},  // 2228367.5, bits 0x4A08023E
};

std::vector<std::uint16_t> codes(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint16_t> out;
    unsigned code = 0;
    while (in >> std::hex >> code)
        out.push_back(static_cast<std::uint16_t>(code));
    return out;
}

std::vector<std::int16_t> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::int16_t> out;
    int value = 0;
    char comma = 0;
    while (in >> value) {
        out.push_back(static_cast<std::int16_t>(value));
        in >> comma;
    }
    return out;
}

testing::AssertionResult same_float(float actual, float expected) {
    if (std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected))
        return testing::AssertionSuccess();
    std::ostringstream text;
    text << std::setprecision(9) << std::hexfloat << actual << " (" << std::defaultfloat << actual
         << "), expected " << std::hexfloat << expected << " (" << std::defaultfloat << expected
         << ")";
    return testing::AssertionFailure() << text.str();
}

float volume_of(const std::vector<std::int16_t>& bounds) {
    for (const Volume& v : kVolumes) {
        if (numbers(v.bounds) == bounds) return v.volume;
    }
    ADD_FAILURE() << "no volume for these bounds";
    return 0.0f;
}

// The fewest f-bonds from the origin point to each moving point, read from
// the matrix; −1 for a point no chain of f-bonds reaches.
std::vector<std::int16_t> fbond_distances(int n, const std::int8_t* m) {
    std::vector<int> distance(static_cast<std::size_t>(n), -1);
    distance[0] = 0;
    std::deque<int> queue{0};
    while (!queue.empty()) {
        const int p = queue.front();
        queue.pop_front();
        for (int q = 0; q < n; ++q) {
            if (q == p || distance[static_cast<std::size_t>(q)] >= 0) continue;
            if ((p < q ? m[p * n + q] : m[q * n + p]) != 1) continue;
            distance[static_cast<std::size_t>(q)] = distance[static_cast<std::size_t>(p)] + 1;
            queue.push_back(q);
        }
    }
    return {distance.begin() + 1, distance.end()};
}

// An order-n matrix in the catalogue's layout whose only f-bonds are `fbonds`,
// pairs of matrix points r < c.
std::vector<std::int8_t> matrix_with(int n, const std::vector<std::array<int, 2>>& fbonds) {
    std::vector<std::int8_t> m(static_cast<std::size_t>(n * n), 0);
    for (int r = 0; r < n; ++r) {
        for (int c = r + 1; c < n; ++c)
            m[static_cast<std::size_t>(r * n + c)] = -1;
    }
    for (const auto& [r, c] : fbonds)
        m[static_cast<std::size_t>(r * n + c)] = 1;
    return m;
}

constexpr std::uint16_t kUnwritten = 0xFFFF;

TEST(Diagrams, CatalogueBondListsAndBounds) {
    int rows[7] = {};
    for (const Compiled& k : kCatalogue)
        ++rows[k.order];
    for (int n = 2; n <= 6; ++n)
        EXPECT_EQ(rows[n], ndiagrams[n]) << "order " << n;

    for (const Compiled& k : kCatalogue) {
        SCOPED_TRACE(testing::Message() << "order " << k.order << " diagram " << k.diagram);
        const int n = k.order;
        const int P = n - 1;
        const auto pairs = static_cast<std::size_t>(n * (n - 1) / 2);
        std::vector<std::uint16_t> expected = codes(k.fbonds);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(k.nf));
        for (std::uint16_t e : codes(k.ebonds))
            expected.push_back(e);
        ASSERT_EQ(expected.size(), pairs);

        std::array<std::uint16_t, max_bonds> list;
        list.fill(kUnwritten);
        EXPECT_EQ(compile_matrix(n, matrices[n] + k.diagram * n * n, list.data()), k.nf);
        EXPECT_EQ(std::vector<std::uint16_t>(list.begin(), list.begin() + n * (n - 1) / 2),
                  expected);
        for (std::size_t i = pairs; i < list.size(); ++i)
            EXPECT_EQ(list[i], kUnwritten) << "bond storage written at " << i;

        // One slot past the P bounds stays untouched.
        std::array<std::int16_t, 6> bounds;
        bounds.fill(-7);
        const float volume = get_bounds(P, k.nf, list.data(), bounds.data());
        const std::vector<std::int16_t> expected_bounds = numbers(k.bounds);
        EXPECT_EQ(std::vector<std::int16_t>(bounds.begin(), bounds.begin() + P), expected_bounds);
        EXPECT_EQ(bounds[static_cast<std::size_t>(P)], -7);
        EXPECT_TRUE(same_float(volume, volume_of(expected_bounds)));

        // The same through the compilation of the whole order.
        const compiled_order c = compile_order(static_cast<std::int16_t>(n));
        const auto d = static_cast<std::size_t>(k.diagram);
        EXPECT_EQ(c.nf[d], k.nf);
        EXPECT_EQ(std::vector<std::uint16_t>(c.list(k.diagram), c.list(k.diagram) + pairs),
                  expected);
        EXPECT_EQ(std::vector<std::int16_t>(c.bounds.begin() + k.diagram * P,
                                            c.bounds.begin() + (k.diagram + 1) * P),
                  expected_bounds);
    }
}

TEST(Diagrams, SamplingVolumes) {
    for (const Volume& v : kVolumes) {
        const std::vector<std::int16_t> bounds = numbers(v.bounds);
        EXPECT_TRUE(
            same_float(get_vol(static_cast<std::int16_t>(bounds.size()), bounds.data()), v.volume))
            << "bounds " << v.bounds;
    }
    // A single unit bound is the ball constant itself, rounded to single.
    EXPECT_TRUE(same_float(kVolumes[0].volume, static_cast<float>(4.188790204786386)));
    // Without moving points the product is empty.
    const std::int16_t none[1] = {3};
    EXPECT_TRUE(same_float(get_vol(0, none), 1.0f));
    EXPECT_TRUE(same_float(get_vol(-1, none), 1.0f));
}

TEST(Diagrams, CatalogueBoundsAreFBondDistances) {
    for (int n = 2; n <= 6; ++n) {
        for (int d = 0; d < ndiagrams[n]; ++d) {
            const std::int8_t* m = matrices[n] + d * n * n;
            std::array<std::uint16_t, max_bonds> list{};
            std::vector<std::int16_t> bounds(static_cast<std::size_t>(n - 1));
            get_bounds(n - 1, compile_matrix(n, m, list.data()), list.data(), bounds.data());
            EXPECT_EQ(bounds, fbond_distances(n, m)) << "order " << n << " diagram " << d;
        }
    }
}

TEST(Diagrams, OnlyEntriesAboveTheDiagonalDecide) {
    struct Case {
        const char* what;
        int n;
        std::vector<std::int8_t> matrix;
        int nf;
        const char* list;
    };
    const Case cases[] = {
        {"order 2 held symmetric", 2, {0, 1, 1, 0}, 1, "00"},
        {"order 2 held upper", 2, {0, 1, 0, 0}, 1, "00"},
        // The pair 0–2 is an e-bond whether its entry is −1 or 0, and 1s on
        // and below the diagonal are never read.
        {"order 3 e-bond as -1", 3, {0, 1, -1, 0, 0, 1, 0, 0, 0}, 2, "00 10 01"},
        {"order 3 e-bond as 0", 3, {0, 1, 0, 0, 0, 1, 0, 0, 0}, 2, "00 10 01"},
        {"order 3 ones below", 3, {1, 1, 0, 1, 1, 1, 1, 1, 1}, 2, "00 10 01"},
    };
    for (const Case& k : cases) {
        std::array<std::uint16_t, max_bonds> list{};
        EXPECT_EQ(compile_matrix(k.n, k.matrix.data(), list.data()), k.nf) << k.what;
        EXPECT_EQ(std::vector<std::uint16_t>(list.begin(), list.begin() + k.n * (k.n - 1) / 2),
                  codes(k.list))
            << k.what;
    }
}

TEST(Diagrams, TwoPassesCanStopAboveTheDistance) {
    // A chain of f-bonds from the origin point through matrix points 5, 4, 3,
    // 2 to 1, listed against its own direction: the relaxation walks back one
    // step per pass, so moving point 1 keeps the bound 5 at distance 4.
    const std::vector<std::int8_t> m = matrix_with(6, {{0, 5}, {4, 5}, {3, 4}, {2, 3}, {1, 2}});
    std::array<std::uint16_t, max_bonds> list{};
    const std::int32_t nf = compile_matrix(6, m.data(), list.data());
    EXPECT_EQ(nf, 5);
    EXPECT_EQ(std::vector<std::uint16_t>(list.begin(), list.begin() + 15),
              codes("04 10 21 32 43 00 01 02 03 20 30 40 31 41 42"));
    std::vector<std::int16_t> bounds(5);
    const float volume = get_bounds(5, nf, list.data(), bounds.data());
    EXPECT_EQ(bounds, numbers("5, 5, 3, 2, 1"));
    EXPECT_EQ(fbond_distances(6, m.data()), numbers("5, 4, 3, 2, 1"));
    EXPECT_TRUE(same_float(volume, get_vol(5, bounds.data())));
}

TEST(Diagrams, BondCodes) {
    EXPECT_EQ(bond_code(1, 3), 0x31);
    EXPECT_EQ(bond_lo(0x31), 1);
    EXPECT_EQ(bond_hi(0x31), 3);
    EXPECT_FALSE(is_origin_bond(0x31));
    EXPECT_TRUE(is_origin_bond(0x02));
    EXPECT_EQ(bond_lo(0x02), 2);
}

TEST(Numeric, IntPow) {
    // 1 + 2^-20 cubed needs 61 significant bits: exact in extended precision,
    // not in double or single.
    const float x = 1.0f + 0x1p-20f;
    struct Case {
        float x;
        int n;
        long double expected;
    };
    const Case cases[] = {
        {2.5f, 1, 2.5L},
        {2.5f, 0, 2.5L},
        {2.5f, -3, 2.5L},
        {3.0f, 3, 27.0L},
        {2.0f, 4, 16.0L},
        {x, 2, 1.0L + 0x1p-19L + 0x1p-40L},
        {x, 3, 1.0L + 0x3p-20L + 0x3p-40L + 0x1p-60L},
    };
    for (const Case& k : cases)
        EXPECT_EQ(int_pow(k.x, k.n), k.expected) << k.x << " to the " << k.n;
}

TEST(Numeric, Fact) {
    const int expected[7] = {0, 1, 2, 6, 24, 120, 720};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(fact(n), expected[n]) << n << "!";
}

}  // namespace
}  // namespace quorbel::direct
