// Unit-ball draws, the points of a bond, squared lengths and scaled
// differences, with their known answers.
#include "direct/geometry.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "direct/random.hpp"
#include "direct/stream.hpp"
#include "support/reference_loop.hpp"

namespace quorbel::direct {
namespace {

void expect_vect(const vect& v, std::int32_t x, std::int32_t y, std::int32_t z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

std::int32_t halves(std::int32_t h) {
    return h * 65536;
}

using reference::get_vectors;
using reference::spher_vector;

TEST(Geometry, SpherVectorAfterSeedOne) {
    lcg g = lcg_seeded(1);
    // The first attempt (-1073357075, -77510514, 524357978) lies outside the
    // ball: modulus2 333687131.
    EXPECT_EQ(modulus2(vect{-1073357075, -77510514, 524357978}), 333687131u);
    vect v;
    spher_vector(v, g);
    expect_vect(v, 539224818, 190287783, 490252466);
    EXPECT_EQ(modulus2(v), 132061338u);
    EXPECT_EQ(g.state, lcg_jump(lcg_seeded(1), 6).state);
    spher_vector(v, g);
    expect_vect(v, 257773669, 839050177, -401409118);
    EXPECT_EQ(g.state, lcg_jump(lcg_seeded(1), 9).state);
}

TEST(Geometry, GetVectorsDrawsLowNibbleFirst) {
    vect table[5] = {};
    // The origin bond of moving point 2 also draws moving point 0.
    lcg g = lcg_seeded(1);
    std::uint32_t mask = 0;
    get_vectors(mask, 0x02, table, g);
    expect_vect(table[2], 539224818, 190287783, 490252466);
    expect_vect(table[0], 257773669, 839050177, -401409118);
    EXPECT_EQ(mask, 5u);
    EXPECT_EQ(g.state, lcg_jump(lcg_seeded(1), 9).state);

    g = lcg_seeded(1);
    mask = 2;
    get_vectors(mask, 0x21, table, g);
    expect_vect(table[2], 539224818, 190287783, 490252466);
    EXPECT_EQ(mask, 6u);
    EXPECT_EQ(g.state, lcg_jump(lcg_seeded(1), 6).state);

    g = lcg_seeded(1);
    mask = 0;
    get_vectors(mask, 0x00, table, g);
    expect_vect(table[0], 539224818, 190287783, 490252466);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(g.state, lcg_jump(lcg_seeded(1), 6).state);
}

TEST(Geometry, UnitBallBoundary) {
    struct boundary_case {
        vect v;
        std::uint32_t m2;
        bool inside;
    };
    const boundary_case cases[] = {
        {{halves(16000), halves(3328), halves(1152)}, 268402688u, true},
        {{halves(16382), 0, 0}, 268369924u, true},
        {{halves(16383), 0, 0}, 268402689u, false},
        {{halves(-16383), 0, 0}, 268402689u, false},
        {{-1, -1, -1}, 3u, true},
        {{65535, 65535, 65535}, 0u, true},
        {{INT32_MIN, INT32_MIN, INT32_MIN}, 3221225472u, false},
        // The extreme draws: output 0 and output 2^31 − 1.
        {{0 - draw_offset, 0, 0}, 268435456u, false},
        {{2147483647 - draw_offset, 0, 0}, 268435456u, false},
    };
    for (const boundary_case& c : cases) {
        EXPECT_EQ(modulus2(c.v), c.m2) << c.v.x << ' ' << c.v.y << ' ' << c.v.z;
        EXPECT_EQ(in_unit_ball(modulus2(c.v)), c.inside) << c.v.x;
    }
    EXPECT_EQ(high_half(0 - draw_offset), -16384);
    EXPECT_EQ(high_half(2147483647 - draw_offset), 16384);
}

// Scaled differences are exact: points some four diameters apart never wrap
// round to an overlap.
TEST(Geometry, ScaledDifferencesAreExact) {
    const vect a{1056964608, 0, 0};
    const vect b{-1056964608, 0, 0};
    wide_vect d;
    difference(d, a, b, 2, 2);
    EXPECT_EQ(d.x, 4227858432);
    EXPECT_EQ(high_half(d.x), 64512);
    EXPECT_FALSE(in_unit_ball(modulus2(d)));
    difference(d, a, b, 1, 3);
    EXPECT_EQ(d.x, 4227858432);
    EXPECT_FALSE(in_unit_ball(modulus2(d)));

    const vect far{1073676287, -1073610752, 0};
    wide_vect t;
    vtimes(t, far, 3);
    EXPECT_EQ(t.x, 3221028861);
    EXPECT_EQ(high_half(t.x), 49148);  // 3221028861 / 65536 = 49148.99…
    EXPECT_FALSE(in_unit_ball(modulus2(t)));
    vtimes(t, far, 2);
    EXPECT_EQ(t.x, 2147352574);

    // The largest magnitudes the catalogue's bounds can form.
    const vect lo{1073676287, 0, 0};
    const vect hi{-1073610752, 0, 0};
    difference(d, lo, hi, 1, 1);
    EXPECT_EQ(d.x, 2147287039);
    difference(d, lo, hi, 3, 3);
    EXPECT_EQ(d.x, 6441861117);
    difference(d, hi, lo, 3, 3);
    EXPECT_EQ(d.x, -6441861117);

    // Overlap is strict: exactly one diameter apart is no overlap.
    difference(d, vect{halves(16383), 0, 0}, vect{0, 0, 0}, 1, 1);
    EXPECT_FALSE(in_unit_ball(modulus2(d)));
    // The high half rounds toward minus infinity, so the operand order counts.
    difference(d, vect{-1, 0, 0}, vect{0, 0, 0}, 1, 1);
    EXPECT_EQ(high_half(d.x), -1);
    difference(d, vect{0, 0, 0}, vect{-1, 0, 0}, 1, 1);
    EXPECT_EQ(high_half(d.x), 0);
}

// Bulk drawing gives exactly the vects that attempt-by-attempt drawing
// accepts, and leaves the generator after the last attempt.
TEST(Geometry, BulkStreamMatchesAttempts) {
    for (const std::size_t attempts : {1u, 2u, 3u, 4u, 5u, 11u, 12u, 13u, 10007u}) {
        lcg bulk = lcg_seeded(4242);
        std::vector<vect> out(attempts);
        const std::size_t n = draw_attempts(bulk, attempts, out.data());
        lcg one = lcg_seeded(4242);
        std::size_t k = 0;
        for (std::size_t a = 0; a < attempts; ++a) {
            vect v;
            v.x = lcg_next(one) - draw_offset;
            v.y = lcg_next(one) - draw_offset;
            v.z = lcg_next(one) - draw_offset;
            if (!in_unit_ball(modulus2(v))) continue;
            ASSERT_LT(k, n) << attempts;
            expect_vect(out[k++], v.x, v.y, v.z);
        }
        EXPECT_EQ(k, n) << attempts;
        EXPECT_EQ(one.state, bulk.state) << attempts;
    }
}

}  // namespace
}  // namespace quorbel::direct
