// Evaluating shots. Where the placing is fixed (every catalogue order), a
// shot computes its first round of keys, a second round only for diagrams
// still undecided, and reads every verdict off bit sets, four diagrams to a
// vector; each catalogue order also has this compiled with constant indices.
// Otherwise a shot follows the tests in order, placing points as they are
// first needed, with a memo of two bit sets over the keys: an outcome is
// computed once a shot and shared by every later test of its key.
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

void fixed_shot(const fixed_plan& f, const vect* v, std::uint32_t* counts) {
    constexpr std::size_t max_slots = 2 * max_points * max_points;
    std::int64_t x[max_slots];
    std::int64_t y[max_slots];
    std::int64_t z[max_slots];
    x[0] = y[0] = z[0] = 0;
    const auto scale = [&](int from, int to) {
        for (int s = from; s < to; ++s) {
            const auto su = static_cast<std::size_t>(s);
            const vect& p = v[f.vect_of_point[f.slot_point[su]]];
            const std::int64_t b = f.slot_bound[su];
            x[su] = b * p.x;
            y[su] = b * p.y;
            z[su] = b * p.z;
        }
    };
    const auto overlaps = [&](std::size_t k) {
        const std::size_t a = f.key_a[k];
        const std::size_t b = f.key_b[k];
        return overlap_bit(x[a] - x[b], y[a] - y[b], z[a] - z[b]);
    };
    scale(1, f.first_slots);
    std::uint32_t overlap = 0;
    for (int i = 0; i < f.first_round; ++i) {
        const std::size_t k = f.first_keys[static_cast<std::size_t>(i)];
        overlap |= overlaps(k) << k;
    }
    std::uint32_t need = still_needed(f, f.first_mask, overlap);
    if (need != 0) scale(f.first_slots, f.slots);
    for (; need != 0; need &= need - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(need));
        overlap |= overlaps(k) << k;
    }
    add_hits(f, overlap, counts);
}

// The same shot for a catalogue order, with every index a constant: the
// scaled points stay in registers and each key is a handful of instructions.
template <int n>
inline constexpr fixed_plan plan_of = catalogue_plan(n);

template <int n, std::size_t k>
std::uint32_t key_overlap(const vect* v) {
    constexpr const fixed_plan& f = plan_of<n>;
    constexpr std::size_t a = f.key_a[k];
    constexpr std::size_t b = f.key_b[k];
    constexpr std::int64_t ba = f.slot_bound[a];
    const vect& pa = v[f.vect_of_point[f.slot_point[a]]];
    if constexpr (b == 0) {
        return overlap_bit(ba * pa.x, ba * pa.y, ba * pa.z);
    } else {
        constexpr std::int64_t bb = f.slot_bound[b];
        const vect& pb = v[f.vect_of_point[f.slot_point[b]]];
        return overlap_bit(ba * pa.x - bb * pb.x, ba * pa.y - bb * pb.y, ba * pa.z - bb * pb.z);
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

void eval_fixed_shots(const fixed_plan& fixed, const vect* v, std::size_t shots,
                      std::uint32_t* counts) {
    const auto P = static_cast<std::size_t>(fixed.points);
    for (std::size_t s = 0; s < shots; ++s)
        fixed_shot(fixed, v + s * P, counts);
}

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
