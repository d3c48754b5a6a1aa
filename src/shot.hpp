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
inline constexpr int padded_diagrams = 24;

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

// When every combination of test outcomes hands the stream's vects to the
// same points, a shot can place its points at once, and a diagram's verdict
// no longer depends on the order in which its bonds are tested. The shot then
// computes a fixed first round of keys (the first bonds each diagram tests),
// and a second round only for the keys of diagrams that the first round left
// undecided; the verdicts come from bit sets, without a branch per bond.
struct fixed_plan {
    int points = 0;
    int diagrams = 0;
    int keys = 0;
    int slots = 0;  // slot 0 is the origin: the zero vect
    std::array<std::uint8_t, max_points> vect_of_point{};
    // Slot s ≥ 1 holds point slot_point[s] scaled by slot_bound[s].
    std::array<std::uint8_t, 2 * max_points * max_points> slot_point{};
    std::array<std::int16_t, 2 * max_points * max_points> slot_bound{};
    // Key k overlaps when slot key_a[k] minus slot key_b[k] is in the unit ball.
    std::array<std::uint8_t, 32> key_a{};
    std::array<std::uint8_t, 32> key_b{};
    // Slots 1 .. first_slots − 1 are those the first round reads.
    int first_slots = 0;
    // The keys of the first round, as a list and as a bit set.
    int first_round = 0;
    std::array<std::uint8_t, 32> first_keys{};
    std::uint32_t first_mask = 0;
    // Diagram d hits when its f-bond keys all overlap and no e-bond key does.
    // Padded to a whole number of vector lanes; the padding is never read back.
    std::array<std::uint32_t, padded_diagrams> f_keys{};
    std::array<std::uint32_t, padded_diagrams> e_keys{};
};

// Explores every combination of outcomes of the plan's tests; true, with the
// fixed plan filled in, when all of them assign the vects alike (and the keys
// fit 32 bits).
// The first round takes the first `depth` keys each diagram tests.
bool build_fixed_plan(fixed_plan& fixed, const shot_plan& plan, int depth = 2);

// Adds 1 to counts[d] for every diagram d that the shot with vects v hits;
// counts has room for padded_diagrams.
void eval_fixed_shot(const fixed_plan& fixed, const vect* v, std::uint32_t* counts);

// Evaluates one shot whose vects, in stream order, are v[0 .. P): a point
// takes the next of them when a test first needs it. Adds 1 to hits[d] for
// every diagram d whose bonds all hold. With Memo false every test is
// computed afresh; the outcomes are the same.
template <bool Memo>
void eval_shot(const shot_plan& plan, const vect* v, std::int64_t* hits);

extern template void eval_shot<true>(const shot_plan&, const vect*, std::int64_t*);
extern template void eval_shot<false>(const shot_plan&, const vect*, std::int64_t*);

}  // namespace quorbel
