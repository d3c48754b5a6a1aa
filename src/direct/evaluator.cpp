// Evaluating shots. Every catalogue order's placing is fixed, so its shot is
// compiled with constant indices: it computes a first round of keys, a second
// round only when a diagram is still undecided, and reads every verdict off
// bit sets, four diagrams to a vector.
#include "direct/evaluator.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "direct/diagrams.hpp"

namespace quorbel::direct {

namespace {

// The diagram verdicts, four diagrams at a time on vector lanes.
using lanes = std::uint32_t __attribute__((vector_size(16)));

// A lane comparison gives −1 or 0 per lane; as unsigned lanes, a mask.
template <class Comparison>
lanes mask(Comparison c) {
    return __builtin_convertvector(c, lanes);
}

lanes load(const std::uint32_t* p) {
    lanes l;
    std::memcpy(&l, p, sizeof l);
    return l;
}

// The keys still needed: those of the diagrams that no known key failed.
std::uint32_t still_needed(const fixed_plan& f, std::uint32_t known, std::uint32_t overlap) {
    lanes need = {0, 0, 0, 0};
    for (int g = 0; g < (f.diagrams + 3) / 4; ++g) {
        const lanes fk = load(f.f_keys.data() + 4 * g);
        const lanes ek = load(f.e_keys.data() + 4 * g);
        const lanes failed = (fk & known & ~overlap) | (ek & known & overlap);
        need |= mask(failed == 0) & (fk | ek) & ~known;
    }
    return need[0] | need[1] | need[2] | need[3];
}

// A diagram failed by a first-round key stays failed whatever its unknown
// keys read (0); every other diagram has all its keys by now. Returns the
// set of diagrams hit when it is asked for.
template <bool Mask>
std::uint32_t add_hits(const fixed_plan& f, std::uint32_t overlap, std::uint32_t* counts) {
    std::uint32_t hits = 0;
    for (int g = 0; g < (f.diagrams + 3) / 4; ++g) {
        const lanes fk = load(f.f_keys.data() + 4 * g);
        const lanes ek = load(f.e_keys.data() + 4 * g);
        const lanes hit = mask((overlap & fk) == fk) & mask((overlap & ek) == 0);
        lanes c = load(counts + 4 * g);
        c -= hit;  // a hit lane is all ones: −1
        std::memcpy(counts + 4 * g, &c, sizeof c);
        if constexpr (Mask) {
            const lanes bits = hit & lanes{1, 2, 4, 8};
            hits |= (bits[0] | bits[1] | bits[2] | bits[3]) << (4 * g);
        }
    }
    return hits;
}

// A shot of a catalogue order, with every index a constant: the points stay
// in registers and each key is a handful of instructions.
template <int n>
inline constexpr fixed_plan plan_of = catalogue_plan(n);

// The compiled plan must be the catalogue's, and one that fixes the placing.
template <int n>
constexpr bool plan_is_catalogues() {
    constexpr const fixed_plan& f = plan_of<n>;
    if (f.points != n - 1 || f.diagrams != ndiagrams[n] || f.keys < 1) return false;
    unsigned placed = 0;
    for (int p = 0; p < f.points; ++p)
        placed |= 1u << f.vect_of_point[static_cast<std::size_t>(p)];
    return placed == (1u << f.points) - 1 && f.first_round > 0;
}

template <int n, std::size_t k>
std::uint32_t key_overlap(const vect* v) {
    constexpr const fixed_plan& f = plan_of<n>;
    constexpr bond_test t = f.tests[k];
    const vect& lo = v[f.vect_of_point[t.lo]];
    wide_vect s{};
    if constexpr (t.origin) {
        vtimes(s, lo, t.b_lo);
    } else {
        difference(s, lo, v[f.vect_of_point[t.hi]], t.b_lo, t.b_hi);
    }
    return in_unit_ball(modulus2(s)) ? 1u : 0u;
}

template <int n, std::size_t... I>
std::uint32_t first_round(const vect* v, std::index_sequence<I...>) {
    constexpr const fixed_plan& f = plan_of<n>;
    return ((key_overlap<n, f.first_keys[I]>(v) << f.first_keys[I]) | ... | 0u);
}

// Every key outside the first round; it runs only when a diagram needs one,
// so it stays out of line, away from the first round's registers.
template <int n, std::size_t... K>
[[gnu::noinline]] std::uint32_t second_round(const vect* v, std::index_sequence<K...>) {
    constexpr const fixed_plan& f = plan_of<n>;
    return ((((f.first_mask >> K) & 1u) != 0 ? 0u : key_overlap<n, K>(v) << K) | ... | 0u);
}

template <int n, bool Mask>
void catalogue_shots(const vect* v, std::size_t shots, std::uint32_t* counts,
                     std::uint32_t* masks) {
    constexpr const fixed_plan& f = plan_of<n>;
    for (std::size_t s = 0; s < shots; ++s, v += n - 1) {
        std::uint32_t overlap =
            first_round<n>(v, std::make_index_sequence<static_cast<std::size_t>(f.first_round)>{});
        if (still_needed(f, f.first_mask, overlap) != 0) {
            overlap |=
                second_round<n>(v, std::make_index_sequence<static_cast<std::size_t>(f.keys)>{});
        }
        const std::uint32_t hit = add_hits<Mask>(f, overlap, counts);
        if constexpr (Mask) masks[s] = hit;
    }
}

// Orders 3 to max_order, each checked while compiling.
template <int... n>
constexpr bool every_plan_is_catalogues(std::integer_sequence<int, n...>) {
    return (plan_is_catalogues<n + 3>() && ...);
}
static_assert(every_plan_is_catalogues(std::make_integer_sequence<int, max_order - 2>{}),
              "an order's compiled plan differs from its catalogue diagrams");

template <bool Mask, int... n>
constexpr std::array<shots_fn, max_order + 1> make_evaluators(std::integer_sequence<int, n...>) {
    return {nullptr, nullptr, nullptr, catalogue_shots<n + 3, Mask>...};
}
template <int... n>
constexpr std::array<const fixed_plan*, max_order + 1> make_plans(
    std::integer_sequence<int, n...>) {
    return {nullptr, nullptr, nullptr, &plan_of<n + 3>...};
}

}  // namespace

shots_fn evaluator_for(int n, bool masks) {
    static constexpr auto plain =
        make_evaluators<false>(std::make_integer_sequence<int, max_order - 2>{});
    static constexpr auto with_masks =
        make_evaluators<true>(std::make_integer_sequence<int, max_order - 2>{});
    return (masks ? with_masks : plain)[static_cast<std::size_t>(n)];
}

const fixed_plan& plan_for(int n) {
    static constexpr auto table = make_plans(std::make_integer_sequence<int, max_order - 2>{});
    return *table[static_cast<std::size_t>(n)];
}

}  // namespace quorbel::direct
