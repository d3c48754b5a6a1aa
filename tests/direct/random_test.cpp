// The generator's known answers and its jump-ahead.
#include "direct/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quorbel::direct {
namespace {

// Checks lcg_next against fixed outputs for several seeds, then uses that single stepping to check
// lcg_jump. The helper stepped advances a copy of a generator one call at a time; a jump must
// reach the same state, first over distances short enough to walk, then over longer ones built
// from jumps.
struct known_outputs {
    bool seeded;
    std::int32_t seed;
    std::int32_t first[5];
};

TEST(Random, FirstOutputsPerSeed) {
    const known_outputs cases[] = {
        {false, 0, {0, 4232237, 178803790, 758674372, 1565954732}},
        {true, 0, {0, 4232237, 178803790, 758674372, 1565954732}},
        {true, 1, {384748, 996231309, 1598099801, 1612966641, 1264029606}},
        {true, 12345, {454757875, 1281015683, 68972694, 704532089, 184400468}},
        {true, -2, {1717649958, 342371181, 640408120, 645039468, 1100060857}},
        {true, -1, {1718034707, 1334370253, 2059704131, 1499331736, 798135731}},
    };
    for (const known_outputs& c : cases) {
        lcg g;  // an unseeded generator starts at 0
        if (c.seeded) g = lcg_seeded(static_cast<std::uint32_t>(c.seed));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(lcg_next(g), c.first[i]) << "seed " << c.seed << " output " << i;
        }
    }
}

TEST(Random, NegativeSeedIsItsPattern) {
    // The cast maps −2 to 2^32 − 2, and the wider state must hold just that; sign-extended it
    // would be 2^64 − 2.
    EXPECT_EQ(lcg_seeded(static_cast<std::uint32_t>(-2)).state, 4294967294u);
}

lcg stepped(lcg g, std::uint64_t k) {
    for (std::uint64_t i = 0; i < k; ++i)
        lcg_next(g);
    return g;
}

TEST(Random, JumpEqualsStepping) {
    const lcg start = lcg_seeded(12345);
    // Distance 0 must leave the state unchanged, and 2^20 has to stay in the list because the 2^40
    // check below builds on it.
    for (const std::uint64_t k : {0ull, 1ull, 2ull, 3ull, 12ull, 1000ull, 65537ull, 1ull << 20}) {
        EXPECT_EQ(lcg_jump(start, k).state, stepped(start, k).state) << "k = " << k;
    }
    // 2^40 + 3: 2^20 jumps of 2^20 (each checked above against stepping), then three steps.
    lcg far = start;
    for (int i = 0; i < (1 << 20); ++i)
        far = lcg_jump(far, 1u << 20);
    EXPECT_EQ(lcg_jump(start, (1ull << 40) + 3).state, stepped(far, 3).state);
}

TEST(Random, JumpsCompose) {
    const lcg start = lcg_seeded(7);
    // a + b stays below 2^64, so the sum given to the single jump has not wrapped.
    const std::uint64_t a = 0x123456789ull;
    const std::uint64_t b = 0xFEDCBA987654321ull;
    EXPECT_EQ(lcg_jump(lcg_jump(start, a), b).state, lcg_jump(start, a + b).state);
    // The state has period 2^64, so a jump of 2^64 − 1 undoes one step.
    EXPECT_EQ(lcg_jump(stepped(start, 1), ~0ull).state, start.state);
}

}  // namespace
}  // namespace quorbel::direct
