// The control graphs: the series-parallel reduction against the exact ring
// integrals and against Monte Carlo with the tests' own random points, and
// the table against every series-parallel graph of six points.
#include "mayer/control_graphs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "mayer/gauss_legendre.hpp"
#include "mayer/labelled_table.hpp"
#include "mayer/method.hpp"
#include "mayer/ring_integral.hpp"
#include "mayer/series_parallel.hpp"
#include "mayer/walk_density.hpp"

namespace quorbel::mayer {
namespace {

graph ring(int n) {
    graph g;
    g.n = n;
    for (int i = 0; i < n; ++i)
        add_edge(g, i, (i + 1) % n);
    return g;
}

TEST(SeriesParallelIntegral, RingsGiveTheRingIntegrals) {
    for (int n = 3; n <= 8; ++n)
        EXPECT_NEAR(series_parallel_integral(ring(n)), ring_ratio(n, 3), 1e-14) << n << " points";
}

// Exact values, in units of V^5, of K_{2,4} (two hubs each bonded to four
// points) and of K_{2,4} with the hubs bonded: the lens of two unit balls
// r apart is V (1 - 3r/4 + r^3/16), so they are 3 ∫ r^2 (1 - 3r/4 +
// r^3/16)^4 dr over [0, 2] and over [0, 1], in rational arithmetic. The
// first convolves a product of lenses two shells wide with a bond, the
// second cuts such a product to one shell.
TEST(SeriesParallelIntegral, GivesExactValuesOfHubsAndSpokes) {
    graph hubs;
    hubs.n = 6;
    for (int v = 2; v < 6; ++v) {
        add_edge(hubs, 0, v);
        add_edge(hubs, 1, v);
    }
    EXPECT_NEAR(series_parallel_integral(hubs), 113.0 / 1430.0, 1e-15);
    add_edge(hubs, 0, 1);
    EXPECT_NEAR(series_parallel_integral(hubs), 3503471.0 / 46858240.0, 1e-15);
}

// The theta graph of paths of 2, 2 and 3 bonds between two hubs is
// ∫ C_2(r)^2 C_3(r) dr, C_k the k-step chain integrals, here from the exact
// piecewise walk densities (another code) on their unit pieces: its 3-step
// chain is a convolution that the reduction needs beyond r = 1.
TEST(SeriesParallelIntegral, AgreesWithTheWalkDensitiesOnATheta) {
    graph theta;
    theta.n = 6;
    for (const auto& [a, b] : {std::pair{0, 2}, std::pair{2, 1}, std::pair{0, 3}, std::pair{3, 1},
                               std::pair{0, 4}, std::pair{4, 5}, std::pair{5, 1}})
        add_edge(theta, a, b);
    const walk_densities walks(3, 3);
    std::vector<double> x;
    std::vector<double> w;
    gauss_legendre(20, 1e-16, x, w);
    const double v = 4.0 * std::numbers::pi / 3.0;
    double sum = 0.0;
    for (int shell = 0; shell < 2; ++shell)
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double r = shell + (x[i] + 1.0) / 2.0;
            const double c2 = walks.normaliser(2) * walks.at(2, r);
            const double c3 = walks.normaliser(3) * walks.at(3, r);
            sum += w[i] / 2.0 * 4.0 * std::numbers::pi * r * r * c2 * c2 * c3;
        }
    EXPECT_NEAR(series_parallel_integral(theta), sum / std::pow(v, 5), 1e-13);
}

TEST(SeriesParallelIntegral, RefusesWhatDoesNotReduce) {
    graph k4;
    k4.n = 4;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < a; ++b)
            add_edge(k4, a, b);
    graph path = ring(4);
    path.adj = graph_of_bonds(4, bond_index(ring(4)) & ~1u).adj;  // one bond gone
    for (const graph& g : {k4, path}) {
        EXPECT_FALSE(is_series_parallel(g));
        EXPECT_THROW(series_parallel_integral(g), std::invalid_argument);
    }
}

// The mean, over points placed along a spanning tree of g (each a uniform
// unit-ball step from its parent), of the product of g's other bonds is
// its integral in units of V^(n-1).
double monte_carlo(const graph& g, std::uint64_t samples, std::mt19937_64& rng) {
    std::vector<int> parent(static_cast<std::size_t>(g.n), -1), order{0};
    vmask seen = 1;
    for (std::size_t k = 0; k < order.size(); ++k)
        for (int u = 0; u < g.n; ++u)
            if ((seen & bit(u)) == 0 && adjacent(g, order[k], u)) {
                seen |= bit(u);
                parent[static_cast<std::size_t>(u)] = order[k];
                order.push_back(u);
            }
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::array<double, 3>> x(static_cast<std::size_t>(g.n));
    std::uint64_t hits = 0;
    for (std::uint64_t s = 0; s < samples; ++s) {
        for (std::size_t k = 1; k < order.size(); ++k) {
            std::array<double, 3> step{};
            do {
                for (double& c : step)
                    c = unit(rng);
            } while (step[0] * step[0] + step[1] * step[1] + step[2] * step[2] >= 1.0);
            const auto& from =
                x[static_cast<std::size_t>(parent[static_cast<std::size_t>(order[k])])];
            for (int c = 0; c < 3; ++c)
                x[static_cast<std::size_t>(order[k])][static_cast<std::size_t>(c)] =
                    from[static_cast<std::size_t>(c)] + step[static_cast<std::size_t>(c)];
        }
        bool all = true;
        for (int a = 1; a < g.n && all; ++a)
            for (int b = 0; b < a && all; ++b) {
                if (!adjacent(g, a, b)) continue;
                double r2 = 0.0;
                for (int c = 0; c < 3; ++c) {
                    const double d = x[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)] -
                                     x[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)];
                    r2 += d * d;
                }
                all = r2 < 1.0;
            }
        hits += all ? 1 : 0;
    }
    return static_cast<double>(hits) / static_cast<double>(samples);
}

// Every control of six points in 3D, and graphs of four and five points
// with products of bonds (parallel) in them, within four standard errors.
TEST(SeriesParallelIntegral, AgreesWithMonteCarlo) {
    std::vector<graph> cases;
    for (const control_graph& c : control_graphs(6, 3))
        cases.push_back(graph_of_bonds(6, c.bonds));
    graph diamond = ring(4);
    add_edge(diamond, 0, 2);
    graph theta = ring(5);
    add_edge(theta, 0, 2);
    add_edge(theta, 0, 3);
    cases.push_back(diamond);
    cases.push_back(theta);
    std::mt19937_64 rng(20261225);
    constexpr std::uint64_t samples = 150000;
    for (const graph& g : cases) {
        const double exact = series_parallel_integral(g);
        const double estimate = monte_carlo(g, samples, rng);
        const double error = std::sqrt(exact * (1.0 - exact) / samples);
        EXPECT_NEAR(estimate, exact, 4.0 * error) << "bonds " << bond_index(g);
    }
}

// The table holds each 2-connected series-parallel graph of four to six
// points once, up to isomorphism, with the integral the reduction gives.
TEST(ControlGraphs, AreEverySeriesParallelGraphOnce) {
    for (int n = 4; n <= 6; ++n) {
        std::set<std::uint32_t> covered;
        for (const control_graph& c : control_graphs(n, 3)) {
            EXPECT_NEAR(c.integral, series_parallel_integral(graph_of_bonds(n, c.bonds)),
                        1e-13 * c.integral)
                << n << " points, bonds " << c.bonds;
            for (const std::uint32_t copy : labelled_copies(n, c.bonds))
                EXPECT_TRUE(covered.insert(copy).second) << "bonds " << c.bonds << " twice";
        }
        for (std::uint32_t b = 0; b < (1u << (n * (n - 1) / 2)); ++b)
            EXPECT_EQ(covered.count(b) == 1, is_series_parallel(graph_of_bonds(n, b)))
                << n << " points, bonds " << b;
    }
    EXPECT_TRUE(control_graphs(3, 3).empty());
    EXPECT_TRUE(control_graphs(7, 3).empty());
    EXPECT_TRUE(control_graphs(6, 2).empty());
}

// Without controls the deviation per configuration is 0.56, 0.63 and 0.79
// at four, five and six points in 3D; the controls take nine tenths of the
// variance and more, and the estimates stay within reach of the exact B4
// and the published B5 and B6.
TEST(ControlGraphs, TakeMostOfTheVariance) {
    const struct {
        int n;
        double published;
        double most_sd;
    } cases[] = {{4, 0.286949505982135624, 0.1}, {5, 0.11025161, 0.2}, {6, 0.03888188, 0.3}};
    for (const auto& c : cases) {
        const sampler s({c.n, 3, 7u});
        workspace w;
        tally t;
        ASSERT_TRUE(s.evaluate(0, 400000, t, w));
        const estimate e = finish(s, t);
        EXPECT_LT(e.sample_sd, c.most_sd) << c.n << " points";
        EXPECT_NEAR(e.value, c.published, 4.0 * e.error) << c.n << " points";
    }
}

}  // namespace
}  // namespace quorbel::mayer
