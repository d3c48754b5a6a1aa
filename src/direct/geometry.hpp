// Fixed-point geometry of the moving points. A vect component counts 1/16383
// of a sphere diameter in its upper 16 bits (its high half) and carries 16
// fraction bits below; every length test reads the high halves alone.
#pragma once

#include <cstdint>

namespace quorbel::direct {

struct vect {
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;
};

// A scaled vect or a scaled difference, formed exactly: with bounds of up to 3
// a component reaches about 6 diameters, which 32 bits cannot hold.
struct wide_vect {
    std::int64_t x;
    std::int64_t y;
    std::int64_t z;
};

// 16383² − 1: a squared length of at most this is inside the unit ball, so the
// test reads hx² + hy² + hz² < 16383² (not 16384²).
inline constexpr std::uint32_t unit_ball_limit = 268402688u;

// Component offset of a draw: outputs 0..2^31−1 become −1073741823..1073741824.
inline constexpr std::int32_t draw_offset = 0x3FFFFFFF;

inline std::int32_t high_half(std::int32_t c) {
    return c >> 16;
}
inline std::int64_t high_half(std::int64_t c) {
    return c >> 16;
}

// Sum of the squares of the high halves; exact, at most 3·32768².
inline std::uint32_t modulus2(const vect& v) {
    const auto sq = [](std::int32_t c) {
        const std::int32_t h = high_half(c);
        return static_cast<std::uint32_t>(h * h);
    };
    return sq(v.x) + sq(v.y) + sq(v.z);
}

inline std::uint64_t modulus2(const wide_vect& v) {
    const auto sq = [](std::int64_t c) {
        const std::int64_t h = high_half(c);
        return static_cast<std::uint64_t>(h * h);
    };
    return sq(v.x) + sq(v.y) + sq(v.z);
}

inline bool in_unit_ball(std::uint64_t squared_length) {
    return squared_length <= unit_ball_limit;
}

// destination := ka·a − kb·b, exactly.
inline void difference(wide_vect& dest, const vect& a, const vect& b, std::int16_t ka,
                       std::int16_t kb) {
    dest.x = std::int64_t{ka} * a.x - std::int64_t{kb} * b.x;
    dest.y = std::int64_t{ka} * a.y - std::int64_t{kb} * b.y;
    dest.z = std::int64_t{ka} * a.z - std::int64_t{kb} * b.z;
}

// destination := k·a, exactly.
inline void vtimes(wide_vect& dest, const vect& a, std::int16_t k) {
    dest.x = std::int64_t{k} * a.x;
    dest.y = std::int64_t{k} * a.y;
    dest.z = std::int64_t{k} * a.z;
}

}  // namespace quorbel::direct
