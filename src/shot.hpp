// One order's bond tests compiled into a flat plan, and the evaluation of one
// shot against every diagram. A test is named by its memo key: the bond code
// with the bounds of its two points, since the bounds scale the points.
#pragma once

#include <array>
#include <cstdint>

#include "geometry.hpp"

namespace quorbel {

inline constexpr int max_points = 5;
inline constexpr int max_diagrams = 23;
inline constexpr int max_bonds = 15;
inline constexpr int max_keys = 64;  // one bit each in the shot's memo

struct bond_test {
    std::uint8_t lo;  // drawn first
    std::uint8_t hi;  // drawn second; moving point 0 for an origin bond
    std::int16_t b_lo;
    std::int16_t b_hi;
    bool origin;  // tested as b_lo·v_lo; a pair bond as b_lo·v_lo − b_hi·v_hi
};

struct shot_plan {
    int points = 0;
    int diagrams = 0;
    // Vects each shot takes from the stream: every moving point, or none
    // when no bond is ever tested (order 2).
    int vects_per_shot = 0;
    int keys = 0;
    std::array<bond_test, max_keys> tests{};
    // Diagram d tests steps[begin[d] .. f_end[d]) as f-bonds (must overlap)
    // and then steps[f_end[d] .. begin[d + 1]) as e-bonds (must not).
    std::array<std::uint8_t, max_diagrams * max_bonds> steps{};
    std::array<std::int16_t, max_diagrams + 1> begin{};
    std::array<std::int16_t, max_diagrams> f_end{};
};

// Compiles the tested bonds of D diagrams; false when the lists do not fit the
// plan's limits (the caller then runs the plain loop).
bool build_shot_plan(shot_plan& plan, int D, int P, const std::uint16_t* const* lists,
                     const std::int16_t* nf, const std::int16_t* bounds);

// True when the first test of the diagrams together draws every moving
// point, so that every shot draws each point exactly once.
bool covers_all_points(const shot_plan& plan);

// Evaluates one shot whose vects, in stream order, are v[0 .. P): a point
// takes the next of them when a test first needs it. Adds 1 to hits[d] for
// every diagram d whose bonds all hold. With Memo false every test is
// computed afresh; the outcomes are the same.
template <bool Memo>
void eval_shot(const shot_plan& plan, const vect* v, std::int64_t* hits);

extern template void eval_shot<true>(const shot_plan&, const vect*, std::int64_t*);
extern template void eval_shot<false>(const shot_plan&, const vect*, std::int64_t*);

}  // namespace quorbel
