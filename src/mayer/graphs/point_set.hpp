// Sets of points as bit masks of a width chosen by the order: one 64-bit word
// to 64 points, a 128-bit word above (and 32 bits for the small kernels of
// the enumeration). The sums and screens are written once
// over the mask type; these few operations are all they ask of it.
#pragma once

#include <bit>
#include <cstdint>

namespace quorbel::mayer::graphs {

// The wider set, as the tally declares its 128-bit words.
__extension__ typedef unsigned __int128 set128;
using set64 = std::uint64_t;
using set32 = std::uint32_t;

template <class M>
inline constexpr int width = 8 * static_cast<int>(sizeof(M));

// The set of one point.
template <class M>
constexpr M single(int v) {
    return M{1} << v;
}
// The points 0 .. n-1.
template <class M>
constexpr M first_points(int n) {
    return n >= 8 * static_cast<int>(sizeof(M)) ? ~M{0} : (M{1} << n) - 1;
}

inline int count(set32 m) {
    return std::popcount(m);
}
inline int count(set64 m) {
    return std::popcount(m);
}
inline int count(set128 m) {
    return std::popcount(static_cast<set64>(m)) + std::popcount(static_cast<set64>(m >> 64));
}
// The lowest point of a nonempty set.
inline int lowest(set32 m) {
    return std::countr_zero(m);
}
inline int lowest(set64 m) {
    return std::countr_zero(m);
}
inline int lowest(set128 m) {
    const auto low = static_cast<set64>(m);
    return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<set64>(m >> 64));
}
// True when the set holds one point or none.
template <class M>
constexpr bool at_most_one(M m) {
    return (m & (m - 1)) == 0;
}
// True when the set holds three points or more.
template <class M>
constexpr bool at_least_three(M m) {
    const M rest = m & (m - 1);
    return (rest & (rest - 1)) != 0;
}
// True when the set holds exactly two points.
template <class M>
constexpr bool exactly_two(M m) {
    const M rest = m & (m - 1);
    return rest != 0 && (rest & (rest - 1)) == 0;
}

}  // namespace quorbel::mayer::graphs
