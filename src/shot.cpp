// Evaluating shots. A catalogue order, whose placing is fixed, has its shot
// compiled with constant indices: it computes a first round of keys, a second
// round only when a diagram is still undecided, and reads every verdict off
// bit sets, four diagrams to a vector. Any other plan follows the tests in
// order, placing points as they are first needed, with a memo of two bit sets
// over the keys: an outcome is computed once a shot and shared by every later
// test of its key.
#include "shot.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "diagrams.hpp"

namespace quorbel {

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
// keys read (0); every other diagram has all its keys by now.
void add_hits(const fixed_plan& f, std::uint32_t overlap, std::uint32_t* counts) {
    for (int g = 0; g < (f.diagrams + 3) / 4; ++g) {
        const lanes fk = load(f.f_keys.data() + 4 * g);
        const lanes ek = load(f.e_keys.data() + 4 * g);
        const lanes hit = mask((overlap & fk) == fk) & mask((overlap & ek) == 0);
        lanes c = load(counts + 4 * g);
        c -= hit;  // a hit lane is all ones: −1
        std::memcpy(counts + 4 * g, &c, sizeof c);
    }
}

std::uint32_t overlap_bit(std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    const std::int64_t hx = dx >> 16;
    const std::int64_t hy = dy >> 16;
    const std::int64_t hz = dz >> 16;
    return in_unit_ball(static_cast<std::uint64_t>(hx * hx + hy * hy + hz * hz)) ? 1u : 0u;
}

// A shot of a catalogue order, with every index a constant: the points stay
// in registers and each key is a handful of instructions.
template <int n>
inline constexpr fixed_plan plan_of = catalogue_plan(n);

template <int n, std::size_t k>
std::uint32_t key_overlap(const vect* v) {
    constexpr const fixed_plan& f = plan_of<n>;
    constexpr bond_test t = f.tests[k];
    constexpr std::int64_t b_lo = t.b_lo;
    const vect& lo = v[f.vect_of_point[t.lo]];
    if constexpr (t.origin) {
        return overlap_bit(b_lo * lo.x, b_lo * lo.y, b_lo * lo.z);
    } else {
        constexpr std::int64_t b_hi = t.b_hi;
        const vect& hi = v[f.vect_of_point[t.hi]];
        return overlap_bit(b_lo * lo.x - b_hi * hi.x, b_lo * lo.y - b_hi * hi.y,
                           b_lo * lo.z - b_hi * hi.z);
    }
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

template <int n>
void catalogue_shots(const vect* v, std::size_t shots, std::uint32_t* counts) {
    constexpr const fixed_plan& f = plan_of<n>;
    for (std::size_t s = 0; s < shots; ++s, v += n - 1) {
        std::uint32_t overlap =
            first_round<n>(v, std::make_index_sequence<static_cast<std::size_t>(f.first_round)>{});
        if (still_needed(f, f.first_mask, overlap) != 0) {
            overlap |=
                second_round<n>(v, std::make_index_sequence<static_cast<std::size_t>(f.keys)>{});
        }
        add_hits(f, overlap, counts);
    }
}

}  // namespace

shots_fn catalogue_shots_for(const fixed_plan& fixed) {
    if (fixed == plan_of<3>) return catalogue_shots<3>;
    if (fixed == plan_of<4>) return catalogue_shots<4>;
    if (fixed == plan_of<5>) return catalogue_shots<5>;
    if (fixed == plan_of<6>) return catalogue_shots<6>;
    return nullptr;
}

template <bool Memo>
void eval_shot(const shot_plan& plan, const vect* v, std::int64_t* hits) {
    const vect* at[max_points];
    unsigned placed = 0;
    int next = 0;
    std::uint64_t known = 0;
    std::uint64_t overlap = 0;
    const auto place = [&](unsigned q) {
        if ((placed & (1u << q)) == 0) {
            at[q] = &v[next++];
            placed |= 1u << q;
        }
    };
    const auto test = [&](unsigned k) -> bool {
        if (Memo && ((known >> k) & 1u) != 0) return ((overlap >> k) & 1u) != 0;
        const bond_test& t = plan.tests[k];
        place(t.lo);
        place(t.hi);
        wide_vect s;
        if (t.origin) {
            vtimes(s, *at[t.lo], t.b_lo);
        } else {
            difference(s, *at[t.lo], *at[t.hi], t.b_lo, t.b_hi);
        }
        const bool o = in_unit_ball(modulus2(s));
        known |= std::uint64_t{1} << k;
        overlap |= std::uint64_t{o} << k;
        return o;
    };
    const std::uint8_t* steps = plan.steps.data();
    for (int d = 0; d < plan.diagrams; ++d) {
        const auto du = static_cast<std::size_t>(d);
        int i = plan.begin[du];
        const int f_end = plan.f_end[du];
        const int end = plan.begin[du + 1];
        bool ok = true;
        for (; i < f_end; ++i) {
            if (!test(steps[i])) {
                ok = false;
                break;
            }
        }
        if (ok) {
            for (; i < end; ++i) {
                if (test(steps[i])) {
                    ok = false;
                    break;
                }
            }
        }
        hits[d] += ok ? 1 : 0;
    }
}

template void eval_shot<true>(const shot_plan&, const vect*, std::int64_t*);
template void eval_shot<false>(const shot_plan&, const vect*, std::int64_t*);

}  // namespace quorbel
