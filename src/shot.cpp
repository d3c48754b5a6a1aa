// The compiled shot. The memo is two bit sets over the order's keys, cleared
// per shot: a key's outcome is computed once in a shot and then shared by
// every later test of the same key, f-bond or e-bond, in any diagram.
#include "shot.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "diagrams.hpp"

namespace quorbel {

namespace {

int key_of(shot_plan& plan, std::uint16_t code, const std::int16_t* bounds) {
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

}  // namespace

bool build_shot_plan(shot_plan& plan, int D, int P, const std::uint16_t* const* lists,
                     const std::int16_t* nf, const std::int16_t* bounds) {
    plan = shot_plan{};
    if (D < 1 || D > max_diagrams || P < 1 || P > max_points) return false;
    plan.points = P;
    plan.diagrams = D;
    const int nbonds = P * (P + 1) / 2;
    int k = 0;
    for (int d = 0; d < D; ++d) {
        const std::uint16_t* list = lists[d];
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
            const int key = key_of(plan, list[i], row);
            if (key < 0) return false;
            plan.steps[static_cast<std::size_t>(k++)] = static_cast<std::uint8_t>(key);
        }
        if (nf[d] == nbonds) plan.f_end[du] = static_cast<std::int16_t>(k);
    }
    plan.begin[static_cast<std::size_t>(D)] = static_cast<std::int16_t>(k);
    plan.vects_per_shot = k == 0 ? 0 : P;
    return true;
}

bool covers_all_points(const shot_plan& plan) {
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

namespace {

// Follows the tests of one shot in order for the given known outcomes, placing
// points as tests first need them. Returns the key whose outcome is needed
// next, −1 once every point is placed (order[] then lists the points in the
// order they were placed), or −2 when the tests end with a point unplaced.
int follow_tests(const shot_plan& plan, std::uint64_t known, std::uint64_t overlap,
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
bool same_placing(const shot_plan& plan, std::uint64_t known, std::uint64_t overlap,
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

int slot_of(fixed_plan& f, int point, std::int16_t bound) {
    for (int s = 1; s < f.slots; ++s) {
        if (f.slot_point[static_cast<std::size_t>(s)] == point &&
            f.slot_bound[static_cast<std::size_t>(s)] == bound) {
            return s;
        }
    }
    f.slot_point[static_cast<std::size_t>(f.slots)] = static_cast<std::uint8_t>(point);
    f.slot_bound[static_cast<std::size_t>(f.slots)] = bound;
    return f.slots++;
}

}  // namespace

bool build_fixed_plan(fixed_plan& fixed, const shot_plan& plan, int depth) {
    fixed = fixed_plan{};
    if (plan.vects_per_shot == 0 || plan.keys > 32) return false;
    std::uint8_t first[max_points] = {};
    bool have_first = false;
    int budget = 1 << 16;
    if (!same_placing(plan, 0, 0, first, have_first, budget) || !have_first) return false;
    fixed.points = plan.points;
    fixed.diagrams = plan.diagrams;
    fixed.keys = plan.keys;
    fixed.slots = 1;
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
    // Slots in the order of need: those of the first round's keys first.
    for (const bool first_round : {true, false}) {
        for (int k = 0; k < plan.keys; ++k) {
            if ((((fixed.first_mask >> k) & 1u) != 0) != first_round) continue;
            const bond_test& t = plan.tests[static_cast<std::size_t>(k)];
            const auto ku = static_cast<std::size_t>(k);
            fixed.key_a[ku] = static_cast<std::uint8_t>(slot_of(fixed, t.lo, t.b_lo));
            fixed.key_b[ku] =
                t.origin ? 0 : static_cast<std::uint8_t>(slot_of(fixed, t.hi, t.b_hi));
            if (first_round) {
                fixed.first_keys[static_cast<std::size_t>(fixed.first_round++)] =
                    static_cast<std::uint8_t>(k);
            }
        }
        if (first_round) fixed.first_slots = fixed.slots;
    }
    return true;
}

void eval_fixed_shot(const fixed_plan& f, const vect* v, std::uint32_t* counts) {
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
    scale(1, f.first_slots);
    const auto overlaps = [&](std::size_t k) -> std::uint32_t {
        const std::size_t a = f.key_a[k];
        const std::size_t b = f.key_b[k];
        const std::int64_t hx = (x[a] - x[b]) >> 16;
        const std::int64_t hy = (y[a] - y[b]) >> 16;
        const std::int64_t hz = (z[a] - z[b]) >> 16;
        return in_unit_ball(static_cast<std::uint64_t>(hx * hx + hy * hy + hz * hz)) ? 1u : 0u;
    };

    std::uint32_t overlap = 0;
    for (int i = 0; i < f.first_round; ++i) {
        const std::size_t k = f.first_keys[static_cast<std::size_t>(i)];
        overlap |= overlaps(k) << k;
    }
    // Keys still needed: those of the diagrams that no first-round key failed.
    // Four diagrams at a time, on vector lanes.
    using lanes = std::uint32_t __attribute__((vector_size(16)));
    // A lane comparison gives −1 or 0 per lane; as unsigned lanes, a mask.
    const auto mask = [](auto comparison) { return __builtin_convertvector(comparison, lanes); };
    const auto load = [](const std::uint32_t* p) {
        lanes l;
        std::memcpy(&l, p, sizeof l);
        return l;
    };
    const std::uint32_t known = f.first_mask;
    const int groups = (f.diagrams + 3) / 4;
    lanes need4 = {0, 0, 0, 0};
    for (int g = 0; g < groups; ++g) {
        const lanes fk = load(f.f_keys.data() + 4 * g);
        const lanes ek = load(f.e_keys.data() + 4 * g);
        const lanes failed = (fk & known & ~overlap) | (ek & known & overlap);
        need4 |= mask(failed == 0) & (fk | ek) & ~known;
    }
    std::uint32_t need = need4[0] | need4[1] | need4[2] | need4[3];
    if (need != 0) scale(f.first_slots, f.slots);
    for (; need != 0; need &= need - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(need));
        overlap |= overlaps(k) << k;
    }
    // A diagram failed by a first-round key stays failed whatever its unknown
    // keys read (0); every other diagram now has all its keys.
    for (int g = 0; g < groups; ++g) {
        const lanes fk = load(f.f_keys.data() + 4 * g);
        const lanes ek = load(f.e_keys.data() + 4 * g);
        const lanes hit = mask((overlap & fk) == fk) & mask((overlap & ek) == 0);
        lanes c = load(counts + 4 * g);
        c -= hit;
        std::memcpy(counts + 4 * g, &c, sizeof c);
    }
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
