// Each order's compiled evaluator against the reference, shot by shot: on
// configurations built so that every diagram of the order is hit, and on
// random ones. A wrong bound or bond in any evaluator changes the verdict of
// the diagram it belongs to on its own configurations.
#include "direct/evaluator.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "direct/diagrams.hpp"
#include "support/reference_loop.hpp"

namespace quorbel::direct {
namespace {

using points = std::array<vect, max_points>;

// Every bond of diagram d but `free` between point p and the points already
// placed (the origin among them) as the diagram wants it.
bool point_fits(const compiled_order& c, int d, const points& v, int p, unsigned placed, int free) {
    const std::uint16_t* list = c.list(d);
    const int nf = c.nf[static_cast<std::size_t>(d)];
    for (int i = 0; i < c.P * (c.P + 1) / 2; ++i) {
        if (i == free) continue;
        const std::uint16_t code = list[i];
        const int lo = bond_lo(code);
        const int other = is_origin_bond(code) ? p : (lo == p ? bond_hi(code) : lo);
        if (lo != p && (is_origin_bond(code) || bond_hi(code) != p)) continue;
        if (other != p && ((placed >> other) & 1u) == 0) continue;
        if (reference::overlaps(code, v.data(), c.bounds_of(d)) != (i < nf)) return false;
    }
    return true;
}

// A point of diagram d an f-bond away from an f-neighbour already placed
// (the origin first), or anywhere in its ball when it has none yet.
vect near_a_neighbour(const compiled_order& c, int d, const points& v, int p, unsigned placed,
                      lcg& g) {
    const std::uint16_t* list = c.list(d);
    const std::int16_t* bounds = c.bounds_of(d);
    vect u;
    reference::spher_vector(u, g);
    for (int i = 0; i < c.nf[static_cast<std::size_t>(d)]; ++i) {
        const std::uint16_t code = list[i];
        int q = -1;  // the origin
        if (is_origin_bond(code)) {
            if (bond_lo(code) != p) continue;
        } else if (bond_lo(code) == p || bond_hi(code) == p) {
            q = bond_lo(code) == p ? bond_hi(code) : bond_lo(code);
            if (((placed >> q) & 1u) == 0) continue;
        } else {
            continue;
        }
        // The position b_q·v_q + u, as a vect of p's ball.
        const auto at = [&](std::int32_t vq, std::int32_t uc) {
            const std::int64_t base = q < 0 ? 0 : std::int64_t{bounds[q]} * vq;
            return static_cast<std::int32_t>((base + uc) / bounds[p]);
        };
        const vect& w = q < 0 ? u : v[static_cast<std::size_t>(q)];
        return vect{at(w.x, u.x), at(w.y, u.y), at(w.z, u.z)};
    }
    return u;
}

// A configuration in which every bond of diagram d but `free` holds as the
// diagram wants it (all of them when free is −1), so that d's verdict is the
// outcome of that one bond. The points are placed nearest the origin first
// (by their sampling bounds, the f-bond distances), each drawn next to an
// f-neighbour until its bonds to the points already placed hold; the whole
// starts again when a point finds no place. Empty when none was found.
std::optional<points> constructed(const compiled_order& c, int d, int free, lcg& g) {
    std::vector<int> order;
    const std::int16_t* bounds = c.bounds_of(d);
    for (int b = 1; b <= c.P; ++b) {
        for (int p = 0; p < c.P; ++p) {
            if (bounds[p] == b) order.push_back(p);
        }
    }
    points v{};
    for (int restart = 0; restart < 300; ++restart) {
        unsigned placed = 0;
        for (const int p : order) {
            int tries = 0;
            auto& point = v[static_cast<std::size_t>(p)];
            do {
                point = near_a_neighbour(c, d, v, p, placed, g);
            } while ((!in_unit_ball(modulus2(point)) || !point_fits(c, d, v, p, placed, free)) &&
                     ++tries < 1000);
            if (tries == 1000) break;
            placed |= 1u << p;
        }
        if (placed == (1u << c.P) - 1) return v;
    }
    return std::nullopt;
}

// The compiled verdicts of one shot, its points given in point order.
std::vector<bool> compiled_verdicts(int n, const points& v) {
    const fixed_plan& plan = plan_for(n);
    vect stream[max_points];
    for (int p = 0; p < n - 1; ++p)
        stream[plan.vect_of_point[static_cast<std::size_t>(p)]] = v[static_cast<std::size_t>(p)];
    std::uint32_t counts[padded_diagrams] = {};
    evaluator_for(n)(stream, 1, counts, nullptr);
    std::vector<bool> verdicts;
    for (int d = 0; d < ndiagrams[n]; ++d)
        verdicts.push_back(counts[d] == 1);
    return verdicts;
}

std::vector<bool> reference_verdicts(const compiled_order& c, const points& v) {
    std::vector<bool> verdicts;
    for (int d = 0; d < c.D; ++d)
        verdicts.push_back(reference::diagram_holds(c, d, v.data()));
    return verdicts;
}

// For every diagram, configurations that hit it, and for every bond it tests,
// configurations in which all its other bonds hold: the diagram's verdict
// then turns on that bond alone, with the bounds of that diagram. Diagrams
// 12 and 20 of order 6 are never hit: their bonds leave no room in three
// dimensions that any search finds, and some of their bonds cannot decide
// them even alone; every bond of every other diagram decides it here.
TEST(Evaluator, EveryBondOfEveryDiagramDecides) {
    lcg g = lcg_seeded(2024);
    for (int n = 3; n <= max_order; ++n) {
        const compiled_order c = compile_order(static_cast<std::int16_t>(n));
        int hit_diagrams = 0;
        for (int d = 0; d < c.D; ++d) {
            const int nf = c.nf[static_cast<std::size_t>(d)];
            int first = 0;  // origin f-bonds always hold and are never tested
            while (first < nf && is_origin_bond(c.list(d)[first]))
                ++first;
            bool hit = false;
            for (int free = -1; free < c.P * (c.P + 1) / 2; ++free) {
                if (free >= 0 && free < first) continue;
                int decided[2] = {0, 0};
                for (int k = 0; k < 12; ++k) {
                    const std::optional<points> v = constructed(c, d, free, g);
                    if (!v) break;
                    const std::vector<bool> expected = reference_verdicts(c, *v);
                    ++decided[expected[static_cast<std::size_t>(d)] ? 1 : 0];
                    EXPECT_EQ(compiled_verdicts(n, *v), expected)
                        << "order " << n << " diagram " << d << ", bond " << free
                        << " free, configuration " << k;
                }
                if (free < 0) {
                    hit = decided[1] > 0;
                } else if (hit) {
                    EXPECT_GT(decided[0] + decided[1], 0)
                        << "order " << n << " diagram " << d << ": no configuration with bond "
                        << free << " free";
                }
            }
            hit_diagrams += hit ? 1 : 0;
        }
        EXPECT_EQ(hit_diagrams, c.D - (n == 6 ? 2 : 0)) << "order " << n;
    }
}

TEST(Evaluator, RandomConfigurations) {
    lcg g = lcg_seeded(7);
    for (int n = 3; n <= max_order; ++n) {
        const compiled_order c = compile_order(static_cast<std::int16_t>(n));
        for (int k = 0; k < 20000; ++k) {
            points v{};
            for (int p = 0; p < c.P; ++p)
                reference::spher_vector(v[static_cast<std::size_t>(p)], g);
            ASSERT_EQ(compiled_verdicts(n, v), reference_verdicts(c, v))
                << "order " << n << ", configuration " << k;
        }
    }
}

// Every shot of orders 3 and up draws all its moving points, whatever its
// outcomes, so each compiled plan places the stream's vects once: order 4
// takes point 2 second, the others keep their order.
TEST(Evaluator, PlansPlaceEveryPointOnce) {
    const std::vector<std::vector<int>> expected = {
        {}, {}, {}, {0, 1}, {0, 2, 1}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}};
    for (int n = 3; n <= max_order; ++n) {
        const fixed_plan& f = plan_for(n);
        std::vector<int> order;
        for (int p = 0; p < n - 1; ++p)
            order.push_back(f.vect_of_point[static_cast<std::size_t>(p)]);
        EXPECT_EQ(order, expected[static_cast<std::size_t>(n)]) << "order " << n;
    }
}

// Order 6 tests 29 distinct keys; the five that hold a bound of 3 are diagram
// 22's alone.
TEST(Evaluator, OrderSixKeys) {
    const fixed_plan& f = plan_for(6);
    EXPECT_EQ(f.keys, 29);
    int with_three = 0;
    for (int k = 0; k < f.keys; ++k) {
        const bond_test& t = f.tests[static_cast<std::size_t>(k)];
        if (t.b_lo == 3 || t.b_hi == 3) {
            ++with_three;
            EXPECT_EQ(f.f_keys[22] | f.e_keys[22], (f.f_keys[22] | f.e_keys[22]) | (1u << k));
            for (int d = 0; d < 22; ++d)
                EXPECT_EQ((f.f_keys[static_cast<std::size_t>(d)] |
                           f.e_keys[static_cast<std::size_t>(d)]) &
                              (1u << k),
                          0u);
        }
    }
    EXPECT_EQ(with_three, 5);
}

}  // namespace
}  // namespace quorbel::direct
