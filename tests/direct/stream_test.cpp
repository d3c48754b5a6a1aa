// The accepted-vect stream: the bulk draw and both counting kernels agree
// with spher_vector's attempts made one at a time, for every length of a
// stretch and from any state; a unit's count carries what its draw does.
#include "direct/stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "direct/shot_units.hpp"

namespace quorbel::direct {
namespace {

// spher_vector's attempts one by one: the accepted vects.
std::vector<vect> attempts_one_by_one(lcg g, std::uint64_t attempts) {
    std::vector<vect> out;
    for (std::uint64_t i = 0; i < attempts; ++i) {
        vect v;
        v.x = lcg_next(g) - draw_offset;
        v.y = lcg_next(g) - draw_offset;
        v.z = lcg_next(g) - draw_offset;
        if (in_unit_ball(modulus2(v))) out.push_back(v);
    }
    return out;
}

// Seeds and states far along, including high bits the outputs never show.
const std::uint64_t states[] = {0,
                                1,
                                12345,
                                0xFFFFFFFFu,
                                0xFFFFFFFFFFFFFFFFull,
                                0x8000123456789ABCull,
                                lcg_jump(lcg{7}, 123456789).state};

TEST(Stream, DrawAndCountsMatchAttemptsOneByOne) {
    const std::uint64_t lengths[] = {0, 1, 3, 4, 15, 16, 17, 31, 33, 100, 1000, 4099};
    for (const std::uint64_t state : states) {
        for (const std::uint64_t length : lengths) {
            const std::vector<vect> want = attempts_one_by_one(lcg{state}, length);
            std::vector<vect> drawn(length + 1);
            lcg g{state};
            const std::size_t n = draw_attempts(g, length, drawn.data());
            ASSERT_EQ(n, want.size()) << "state " << state << " length " << length;
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(drawn[i].x, want[i].x);
                EXPECT_EQ(drawn[i].y, want[i].y);
                EXPECT_EQ(drawn[i].z, want[i].z);
            }
            EXPECT_EQ(g.state, lcg_jump(lcg{state}, outputs_per_attempt * length).state);
            EXPECT_EQ(count_attempts_plain(lcg{state}, length), want.size())
                << "state " << state << " length " << length;
            EXPECT_EQ(count_attempts_wide(lcg{state}, length), want.size())
                << "state " << state << " length " << length;
            EXPECT_EQ(count_attempts(lcg{state}, length), want.size());
        }
    }
}

// Whole units, many of them: the kernels' lanes cross every step alike.
TEST(Stream, KernelsAgreeOverWholeUnits) {
    std::vector<vect> drawn(attempts_per_unit);
    for (std::uint64_t k = 0; k < 64; ++k) {
        const lcg g = lcg_jump(lcg{0xDEADBEEFu}, outputs_per_attempt * attempts_per_unit * k);
        lcg h = g;
        const std::uint64_t n = draw_attempts(h, attempts_per_unit, drawn.data());
        EXPECT_EQ(count_attempts_plain(g, attempts_per_unit), n) << "unit " << k;
        EXPECT_EQ(count_attempts_wide(g, attempts_per_unit), n) << "unit " << k;
    }
}

// A unit's count gives its draw's carry: the count and the last vects, for
// every order's tail length.
TEST(Stream, UnitCountCarriesWhatItsDrawDoes) {
    for (const int n : {2, 3, 4, 6}) {
        for (const std::uint32_t seed : {1u, 99u, 4294967295u}) {
            const shot_units units(n, lcg_seeded(seed), 1000000);
            shot_units::workspace w = units.make_workspace();
            for (const std::uint64_t k : {0ull, 1ull, 2ull, 77ull, 40000ull}) {
                const stream_place drawn = units.draw(w, k);
                const stream_place counted = units.count(k);
                ASSERT_EQ(counted.count, drawn.count) << "order " << n << " unit " << k;
                for (std::size_t i = 0; i < drawn.tail.size(); ++i) {
                    EXPECT_EQ(counted.tail[i].x, drawn.tail[i].x) << "order " << n << " at " << i;
                    EXPECT_EQ(counted.tail[i].y, drawn.tail[i].y);
                    EXPECT_EQ(counted.tail[i].z, drawn.tail[i].z);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorbel::direct
