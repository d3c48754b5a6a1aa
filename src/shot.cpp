// The compiled shot. The memo is two bit sets over the order's keys, cleared
// per shot: a key's outcome is computed once in a shot and then shared by
// every later test of the same key, f-bond or e-bond, in any diagram.
#include "shot.hpp"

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
