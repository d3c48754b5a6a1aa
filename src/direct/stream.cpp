// Bulk drawing of the accepted-vect stream. Twelve states are formed at a
// time straight from one base state (a^j·s + c_j), so the twelve multiplies
// are independent instead of one long dependent chain, and the rejection
// test writes every attempt and advances the output only on acceptance.
//
// Counting needs no vect, only the high half of each component, which bits
// 16 to 46 of the state decide; those bits of a·s + c depend only on the low
// 52 bits of s, so the wide kernel steps lanes of the state modulo 2^52 with
// one 52-bit multiply-add each.
#include "direct/stream.hpp"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORBEL_WIDE_COUNT 1
#endif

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

// The next `lanes` states after s, each from s alone, so the lanes carry no
// chain of dependent multiplies; returns the last, where the next four
// attempts start.
inline std::uint64_t step_lanes(std::uint64_t s, std::uint64_t (&st)[lanes]) {
    for (std::size_t j = 0; j < lanes; ++j)
        st[j] = lane_steps[j].mult * s + lane_steps[j].add;
    return st[lanes - 1];
}

inline std::int32_t component(std::uint64_t state) {
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFFFFFu) - draw_offset;
}

inline std::uint32_t accepted(std::uint64_t sx, std::uint64_t sy, std::uint64_t sz) {
    return in_unit_ball(modulus2(vect{component(sx), component(sy), component(sz)})) ? 1u : 0u;
}

#ifdef QUORBEL_WIDE_COUNT

// Attempts one step of the wide kernel makes: two sets of eight lanes.
constexpr std::uint64_t wide_attempts = 16;
constexpr std::uint64_t low52 = (std::uint64_t{1} << 52) - 1;

// The squared high halves of the components in the lanes of `state`. The
// zero-masked forms of the intrinsics keep every lane defined.
__attribute__((target("avx512f,avx512ifma"))) inline __m512i halves_squared(__m512i state) {
    constexpr __mmask8 all = 0xFF;
    const __m512i u =
        _mm512_and_si512(_mm512_maskz_srli_epi64(all, state, 16), _mm512_set1_epi64(0x7FFFFFFF));
    const __m512i h = _mm512_maskz_srai_epi64(
        all, _mm512_maskz_sub_epi64(all, u, _mm512_set1_epi64(draw_offset)), 16);
    return _mm512_maskz_mul_epi32(all, h, h);
}

// Set j, lane i makes attempt 8·j + i of each step: its x, y and z lanes hold
// the states of outputs 3t + 1, 3t + 2 and 3t + 3 for t = 8·j + i, and each
// step moves every lane 48 outputs on.
__attribute__((target("avx512f,avx512ifma"))) std::uint64_t count_ifma(lcg g,
                                                                       std::uint64_t attempts) {
    alignas(64) std::array<std::array<std::uint64_t, 8>, 6> start{};
    for (std::uint64_t t = 0; t < wide_attempts; ++t) {
        for (std::uint64_t c = 0; c < outputs_per_attempt; ++c) {
            const lcg_step s = lcg_power(outputs_per_attempt * t + c + 1);
            start[3 * (t / 8) + c][t % 8] = (s.mult * g.state + s.add) & low52;
        }
    }
    __m512i state[6];
    for (std::size_t v = 0; v < 6; ++v)
        state[v] = _mm512_load_si512(start[v].data());
    const lcg_step step = lcg_power(outputs_per_attempt * wide_attempts);
    const __m512i mult = _mm512_set1_epi64(static_cast<long long>(step.mult & low52));
    const __m512i add = _mm512_set1_epi64(static_cast<long long>(step.add & low52));
    const __m512i mask = _mm512_set1_epi64(static_cast<long long>(low52));
    const __m512i limit = _mm512_set1_epi64(unit_ball_limit);
    std::uint64_t n = 0;
    const std::uint64_t steps = attempts / wide_attempts;
    for (std::uint64_t k = 0; k < steps; ++k) {
        for (std::size_t j = 0; j < 2; ++j) {
            const __m512i length2 = _mm512_add_epi64(
                _mm512_add_epi64(halves_squared(state[3 * j]), halves_squared(state[3 * j + 1])),
                halves_squared(state[3 * j + 2]));
            n += static_cast<std::uint64_t>(
                __builtin_popcount(_mm512_cmple_epu64_mask(length2, limit)));
        }
        for (__m512i& s : state)
            s = _mm512_and_si512(_mm512_madd52lo_epu64(add, mult, s), mask);
    }
    const std::uint64_t done = steps * wide_attempts;
    return n + count_attempts_plain(lcg_jump(g, outputs_per_attempt * done), attempts - done);
}

#endif

}  // namespace

std::size_t draw_attempts(lcg& g, std::size_t attempts, vect* out) {
    std::uint64_t s = g.state;
    std::size_t n = 0;
    std::size_t left = attempts;
    for (; left >= lanes / outputs_per_attempt; left -= lanes / outputs_per_attempt) {
        std::uint64_t st[lanes];
        s = step_lanes(s, st);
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

std::uint64_t count_attempts_plain(lcg g, std::uint64_t attempts) {
    std::uint64_t s = g.state;
    std::uint64_t n = 0;
    std::uint64_t left = attempts;
    for (; left >= lanes / outputs_per_attempt; left -= lanes / outputs_per_attempt) {
        std::uint64_t st[lanes];
        s = step_lanes(s, st);
        for (std::size_t a = 0; a < lanes; a += 3)
            n += accepted(st[a], st[a + 1], st[a + 2]);
    }
    for (; left > 0; --left) {
        const std::uint64_t sx = s * lcg_multiplier + lcg_increment;
        const std::uint64_t sy = sx * lcg_multiplier + lcg_increment;
        s = sy * lcg_multiplier + lcg_increment;
        n += accepted(sx, sy, s);
    }
    return n;
}

bool wide_count_available() {
#ifdef QUORBEL_WIDE_COUNT
    // The builtin is an int in one compiler and a bool in another.
    static const bool available = static_cast<bool>(__builtin_cpu_supports("avx512f")) &&
                                  static_cast<bool>(__builtin_cpu_supports("avx512ifma"));
    return available;
#else
    return false;
#endif
}

std::uint64_t count_attempts_wide(lcg g, std::uint64_t attempts) {
#ifdef QUORBEL_WIDE_COUNT
    if (wide_count_available()) return count_ifma(g, attempts);
#endif
    return count_attempts_plain(g, attempts);
}

std::uint64_t count_attempts(lcg g, std::uint64_t attempts) {
    return count_attempts_wide(g, attempts);
}

}  // namespace quorbel::direct
