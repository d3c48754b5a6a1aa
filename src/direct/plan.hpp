// One order's bond tests compiled into a flat plan. A test is named by its
// memo key: the bond code with the bounds of its two points, since the bounds
// scale the points. Everything here is a constant expression, so that the
// plans of the catalogue's orders can also be built while compiling.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "direct/catalogue.hpp"
#include "direct/diagrams.hpp"

namespace quorbel::direct {

// A shot's test outcomes are one bit a key in a 32-bit set.
inline constexpr int max_keys = 32;
// Diagram verdicts are read four to a vector.
inline constexpr int padded_diagrams = (max_diagrams + 3) / 4 * 4;

struct bond_test {
    std::uint8_t lo;  // drawn first
    std::uint8_t hi;  // drawn second; moving point 0 for an origin bond
    std::int16_t b_lo;
    std::int16_t b_hi;
    bool origin;  // tested as b_lo·v_lo; a pair bond as b_lo·v_lo − b_hi·v_hi

    friend constexpr bool operator==(const bond_test&, const bond_test&) = default;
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
    std::array<std::uint8_t, max_points> vect_of_point{};
    // The keys' tests, key k being bit k of the bit sets below.
    std::array<bond_test, max_keys> tests{};
    // The keys of the first round, as a list and as a bit set.
    int first_round = 0;
    std::array<std::uint8_t, max_keys> first_keys{};
    std::uint32_t first_mask = 0;
    // Diagram d hits when its f-bond keys all overlap and no e-bond key does.
    // Padded to a whole number of vector lanes; the padding is never read back.
    std::array<std::uint32_t, padded_diagrams> f_keys{};
    std::array<std::uint32_t, padded_diagrams> e_keys{};

    friend constexpr bool operator==(const fixed_plan&, const fixed_plan&) = default;
};

namespace detail {

constexpr int key_of(shot_plan& plan, std::uint16_t code, const std::int16_t* bounds) {
    bond_test t{};
    t.lo = static_cast<std::uint8_t>(bond_lo(code));
    t.hi = static_cast<std::uint8_t>(bond_hi(code));
    t.b_lo = bounds[t.lo];
    t.b_hi = bounds[t.hi];
    t.origin = is_origin_bond(code);
    for (int k = 0; k < plan.keys; ++k) {
        const bond_test& u = plan.tests[static_cast<std::size_t>(k)];
        if (u.lo == t.lo && u.hi == t.hi && u.origin == t.origin && u.b_lo == t.b_lo &&
            u.b_hi == t.b_hi) {
            return k;
        }
    }
    if (plan.keys == max_keys) return -1;
    plan.tests[static_cast<std::size_t>(plan.keys)] = t;
    return plan.keys++;
}

}  // namespace detail

// Diagram d's bond list is storage[max_bonds·d …], its bounds bounds[P·d …].
constexpr bool build_shot_plan(shot_plan& plan, int D, int P, const std::uint16_t* storage,
                               const std::int16_t* nf, const std::int16_t* bounds) {
    plan = shot_plan{};
    if (D < 1 || D > max_diagrams || P < 1 || P > max_points) return false;
    plan.points = P;
    plan.diagrams = D;
    const int nbonds = P * (P + 1) / 2;
    int k = 0;
    for (int d = 0; d < D; ++d) {
        const std::uint16_t* list = storage + max_bonds * d;
        const std::int16_t* row = bounds + d * P;
        if (nf[d] < 0 || nf[d] > nbonds) return false;
        for (int i = 0; i < nbonds; ++i) {
            if (bond_lo(list[i]) >= P || bond_hi(list[i]) >= P) return false;
        }
        // The origin f-bonds lead the list and always hold: their point has
        // bound 1 and lies in the unit ball. Testing starts at the first pair
        // f-bond.
        int first = 0;
        while (first < nf[d] && is_origin_bond(list[first]))
            ++first;
        const auto du = static_cast<std::size_t>(d);
        plan.begin[du] = static_cast<std::int16_t>(k);
        for (int i = first; i < nbonds; ++i) {
            if (i == nf[d]) plan.f_end[du] = static_cast<std::int16_t>(k);
            const int key = detail::key_of(plan, list[i], row);
            if (key < 0) return false;
            plan.steps[static_cast<std::size_t>(k++)] = static_cast<std::uint8_t>(key);
        }
        if (nf[d] == nbonds) plan.f_end[du] = static_cast<std::int16_t>(k);
    }
    plan.begin[static_cast<std::size_t>(D)] = static_cast<std::int16_t>(k);
    plan.vects_per_shot = k == 0 ? 0 : P;
    return true;
}

constexpr bool covers_all_points(const shot_plan& plan) {
    if (plan.vects_per_shot == 0) return true;
    unsigned drawn = 0;
    for (int d = 0; d < plan.diagrams; ++d) {
        const auto b = static_cast<std::size_t>(plan.begin[static_cast<std::size_t>(d)]);
        if (b == static_cast<std::size_t>(plan.begin[static_cast<std::size_t>(d) + 1])) continue;
        const bond_test& t = plan.tests[plan.steps[b]];
        drawn |= (1u << t.lo) | (1u << t.hi);
    }
    return drawn == (1u << plan.points) - 1;
}

namespace detail {

// Follows the tests of one shot in order for the given known outcomes, placing
// points as tests first need them. Returns the key whose outcome is needed
// next, −1 once every point is placed (order[] then lists the points in the
// order they were placed), or −2 when the tests end with a point unplaced.
constexpr int follow_tests(const shot_plan& plan, std::uint64_t known, std::uint64_t overlap,
                           std::uint8_t* order) {
    unsigned placed = 0;
    int count = 0;
    const unsigned all = (1u << plan.points) - 1;
    for (int d = 0; d < plan.diagrams; ++d) {
        const auto du = static_cast<std::size_t>(d);
        for (int i = plan.begin[du]; i < plan.begin[du + 1]; ++i) {
            const unsigned k = plan.steps[static_cast<std::size_t>(i)];
            const bond_test& t = plan.tests[k];
            for (const unsigned q : {unsigned{t.lo}, unsigned{t.hi}}) {
                if ((placed & (1u << q)) == 0) {
                    placed |= 1u << q;
                    order[count++] = static_cast<std::uint8_t>(q);
                }
            }
            if (placed == all) return -1;
            if (((known >> k) & 1u) == 0) return static_cast<int>(k);
            const bool o = ((overlap >> k) & 1u) != 0;
            if (o != (i < plan.f_end[du])) break;  // the diagram fails here
        }
    }
    return -2;
}

// Depth-first over the outcomes that decide the placing; false when two
// branches place differently or the tree is larger than `budget` leaves.
constexpr bool same_placing(const shot_plan& plan, std::uint64_t known, std::uint64_t overlap,
                            std::uint8_t* first, bool& have_first, int& budget) {
    std::uint8_t order[max_points] = {};
    const int k = follow_tests(plan, known, overlap, order);
    if (k == -2) return false;
    if (k < 0) {
        if (--budget < 0) return false;
        if (!have_first) {
            std::copy(order, order + plan.points, first);
            have_first = true;
            return true;
        }
        return std::equal(order, order + plan.points, first);
    }
    const std::uint64_t bit = std::uint64_t{1} << k;
    return same_placing(plan, known | bit, overlap, first, have_first, budget) &&
           same_placing(plan, known | bit, overlap | bit, first, have_first, budget);
}

}  // namespace detail

constexpr bool build_fixed_plan(fixed_plan& fixed, const shot_plan& plan, int depth = 2) {
    fixed = fixed_plan{};
    if (plan.vects_per_shot == 0 || plan.keys > max_keys) return false;
    std::uint8_t first[max_points] = {};
    bool have_first = false;
    int budget = 1 << 16;
    if (!detail::same_placing(plan, 0, 0, first, have_first, budget) || !have_first) return false;
    fixed.points = plan.points;
    fixed.diagrams = plan.diagrams;
    fixed.keys = plan.keys;
    for (int i = 0; i < plan.points; ++i) {
        fixed.vect_of_point[first[i]] = static_cast<std::uint8_t>(i);
    }
    for (int d = 0; d < plan.diagrams; ++d) {
        const auto du = static_cast<std::size_t>(d);
        for (int i = plan.begin[du]; i < plan.begin[du + 1]; ++i) {
            const std::uint32_t bit = 1u << plan.steps[static_cast<std::size_t>(i)];
            (i < plan.f_end[du] ? fixed.f_keys[du] : fixed.e_keys[du]) |= bit;
            if (i - plan.begin[du] < depth) fixed.first_mask |= bit;
        }
    }
    for (int k = 0; k < plan.keys; ++k) {
        const auto ku = static_cast<std::size_t>(k);
        fixed.tests[ku] = plan.tests[ku];
        if (((fixed.first_mask >> k) & 1u) != 0) {
            fixed.first_keys[static_cast<std::size_t>(fixed.first_round++)] =
                static_cast<std::uint8_t>(k);
        }
    }
    return true;
}

// The fixed plan of catalogue order n (3 to max_order), built while
// compiling; a plan with no points means the order's tests do not fix the
// placing, which the evaluator's static checks refuse.
constexpr fixed_plan catalogue_plan(int n) {
    std::array<std::uint16_t, max_diagrams * max_bonds> storage{};
    std::array<std::int16_t, max_diagrams> nf{};
    std::array<std::int16_t, max_diagrams * max_points> bounds{};
    compile_diagrams(n, storage.data(), nf.data(), bounds.data());
    shot_plan plan;
    fixed_plan fixed;
    if (!build_shot_plan(plan, ndiagrams[n], n - 1, storage.data(), nf.data(), bounds.data())) {
        return fixed;
    }
    build_fixed_plan(fixed, plan);
    return fixed;
}

}  // namespace quorbel::direct
