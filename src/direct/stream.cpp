// Bulk drawing of the accepted-vect stream. Twelve states are formed at a
// time straight from one base state (a^j·s + c_j), so the twelve multiplies
// are independent instead of one long dependent chain, and the rejection
// test writes every attempt and advances the output only on acceptance.
#include "direct/stream.hpp"

#include <array>

namespace quorbel::direct {

namespace {

constexpr std::size_t lanes = 12;  // four attempts
static_assert(lanes % outputs_per_attempt == 0);

constexpr std::array<lcg_step, lanes> make_lane_steps() {
    std::array<lcg_step, lanes> steps{};
    for (std::size_t j = 0; j < lanes; ++j)
        steps[j] = lcg_power(j + 1);
    return steps;
}

constexpr std::array<lcg_step, lanes> lane_steps = make_lane_steps();

inline std::int32_t component(std::uint64_t state) {
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFFFFFu) - draw_offset;
}

}  // namespace

std::size_t draw_attempts(lcg& g, std::size_t attempts, vect* out) {
    std::uint64_t s = g.state;
    std::size_t n = 0;
    std::size_t left = attempts;
    for (; left >= lanes / outputs_per_attempt; left -= lanes / outputs_per_attempt) {
        std::uint64_t st[lanes];
        for (std::size_t j = 0; j < lanes; ++j)
            st[j] = lane_steps[j].mult * s + lane_steps[j].add;
        s = st[lanes - 1];
        for (std::size_t a = 0; a < lanes; a += 3) {
            const vect v{component(st[a]), component(st[a + 1]), component(st[a + 2])};
            out[n] = v;
            n += in_unit_ball(modulus2(v)) ? 1 : 0;
        }
    }
    lcg tail{s};
    for (; left > 0; --left) {
        vect v;
        v.x = lcg_next(tail) - draw_offset;
        v.y = lcg_next(tail) - draw_offset;
        v.z = lcg_next(tail) - draw_offset;
        out[n] = v;
        n += in_unit_ball(modulus2(v)) ? 1 : 0;
    }
    g = tail;
    return n;
}

}  // namespace quorbel::direct
