// The theta reference: its integrals against closed forms, its draws
// holding their theta, and its density's normalisation against trees, which
// reach the same graphs by another road.
#include "mayer/sampling/theta_sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mayer/graphs/reference_counts.hpp"
#include "mayer/graphs/spanning_thetas.hpp"
#include "mayer/graphs/wide_overlaps.hpp"
#include "mayer/sampling/tree_points.hpp"

namespace quorbel::mayer {
namespace {

TEST(ThetaSampler, IntegralsOfTheThreeBondPairs) {
    // Z_222 = d ∫ s^(d-1) P_2^3: on a line P_2 = 1 - s/2, in 3D the lens
    // 1 - 3s/4 + s^3/16, so Z_222 is 1/2 and 41/280.
    const walk_bridge line(4, 1);
    EXPECT_NEAR(theta_sampler(5, line).log_integral(2, 2, 2), std::log(0.5), 1e-10);
    const walk_bridge space(4, 3);
    EXPECT_NEAR(theta_sampler(5, space).log_integral(2, 2, 2), std::log(41.0 / 280.0), 1e-10);
}

TEST(ThetaSampler, EveryDrawHoldsASpanningTheta) {
    struct point_case {
        int n, d;
    };
    for (const point_case c : {point_case{5, 2}, {9, 3}, {24, 20}, {40, 128}, {100, 30}}) {
        const walk_bridge bridge(c.n - 1, c.d);
        const theta_sampler thetas(c.n, bridge);
        theta_scratch scratch;
        std::vector<double> x(static_cast<std::size_t>(c.n * c.d));
        for (std::uint64_t i = 0; i < 50; ++i) {
            sample_stream r(11u, i);
            thetas.draw(r, bridge, x.data(), scratch);
            for (int e = 0; e < c.d; ++e)
                ASSERT_EQ(x[static_cast<std::size_t>(e)], 0.0);
            const auto g = graphs::wide_overlaps<graphs::set128>(c.n, c.d, x.data());
            EXPECT_GE(graphs::spanning_theta_count(g, 1u << 26, nullptr).thetas, 1.0)
                << c.n << " points in " << c.d << "D, draw " << i;
        }
    }
}

// ∫ 1{H holds a spanning theta} over V^(n-1), from thetas, whose density is
// th(H) / ((n!/2) Σ Z/sym), and from trees, whose density is τ(H) / n^(n-2).
TEST(ThetaSampler, ItsDensityIntegratesAsTreesMeasureIt) {
    struct point_case {
        int n, d;
    };
    for (const point_case c : {point_case{5, 3}, {7, 4}}) {
        const walk_bridge bridge(c.n - 1, c.d);
        const theta_sampler thetas(c.n, bridge);
        double half_factorial = 0.5;
        for (int i = 2; i <= c.n; ++i)
            half_factorial *= i;
        const double all = half_factorial * std::exp(thetas.log_weight());
        double trees_over = 1.0;
        for (int i = 0; i < c.n - 2; ++i)
            trees_over *= c.n;
        theta_scratch scratch;
        graphs::tree_scratch ts;
        std::vector<double> x(static_cast<std::size_t>(c.n * c.d));
        constexpr int draws = 60000;
        double sum[2] = {0.0, 0.0};
        double squares[2] = {0.0, 0.0};
        for (int i = 0; i < draws; ++i) {
            sample_stream r(5u, static_cast<std::uint64_t>(i));
            thetas.draw(r, bridge, x.data(), scratch);
            auto g = graphs::wide_overlaps<graphs::set64>(c.n, c.d, x.data());
            const double v = all / graphs::spanning_theta_count(g, 1u << 26, nullptr).thetas;
            sum[0] += v;
            squares[0] += v * v;
            tree_points(r, c.n, c.d, x.data());
            g = graphs::wide_overlaps<graphs::set64>(c.n, c.d, x.data());
            const double t = graphs::spanning_theta_count(g, 1u << 26, nullptr).thetas > 0.0
                                 ? trees_over / graphs::spanning_tree_count(g, ts)
                                 : 0.0;
            sum[1] += t;
            squares[1] += t * t;
        }
        double mean[2];
        double error2 = 0.0;
        for (int k = 0; k < 2; ++k) {
            mean[k] = sum[k] / draws;
            error2 += (squares[k] / draws - mean[k] * mean[k]) / draws;
        }
        EXPECT_NEAR(mean[0], mean[1], 4.5 * std::sqrt(error2))
            << c.n << " points in " << c.d << "D";
    }
}

}  // namespace
}  // namespace quorbel::mayer
