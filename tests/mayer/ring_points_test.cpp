// Rings drawn point by point: every bond of the cycle present, and the ring
// density ∏ f / R_n checked against exact means from the walk densities
// themselves: a bound of the staircase that p_k crossed, a wrong plateau,
// weight or body, or a tent's cross-section misplaced would move them.
#include "mayer/ring_points.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mayer/reference.hpp"

namespace quorbel::mayer {
namespace {

double distance2(const double* a, const double* b, int d) {
    double s = 0.0;
    for (int c = 0; c < d; ++c)
        s += (a[c] - b[c]) * (a[c] - b[c]);
    return s;
}

TEST(RingPoints, CloseAlongTheirCycle) {
    for (const int d : {1, 3, 5, 7, 9}) {
        for (const int n : {3, 6, 11}) {
            const walk_densities walks(n - 1, d);
            std::vector<double> x(static_cast<std::size_t>(n * d));
            for (std::uint64_t i = 0; i < 300; ++i) {
                sample_stream r(5u, i);
                const std::array<int, max_order> p = random_order(r, n, true);
                for (int c = 0; c < d; ++c)
                    x[static_cast<std::size_t>(c)] = 0.0;
                ring_points(r, n, d, x.data(), p, walks);
                for (int k = 1; k <= n; ++k) {
                    const double* a = x.data() + p[static_cast<std::size_t>(k - 1)] * d;
                    const double* b = x.data() + p[static_cast<std::size_t>(k % n)] * d;
                    ASSERT_LT(distance2(a, b, d), 1.0) << "d=" << d << " n=" << n << " bond " << k;
                }
            }
        }
    }
}

struct ring_case {
    int d;
    int n;
};

// ∫_0^∞ r^e p_j(r) p_(n-j)(r) dr, up to the densities' factors: Simpson's
// rule on each unit interval, where the densities are smooth.
double radial_moment(const walk_densities& w, int j, int n, int e) {
    const int top = j < n - j ? j : n - j;
    constexpr int steps = 2000;
    double total = 0.0;
    for (int u = 0; u < top; ++u) {
        const double h = 1.0 / steps;
        for (int s = 0; s <= steps; ++s) {
            const double r = u + s * h;
            const double f = std::pow(r, e) * w.at(j, r) * w.at(n - j, r);
            total += f * h / 3.0 * (s == 0 || s == steps ? 1.0 : s % 2 == 1 ? 4.0 : 2.0);
        }
    }
    return total;
}

// Point j of the cycle lies j steps from 0 one way and n - j the other, so
// its density is ∝ p_j(r) p_(n-j)(r) and its mean |x_j|^2 a ratio of radial
// moments; and every bond of the ring, the closing one too, has the length
// of the first, |x_1|, by the cycle's symmetry under rotation.
class RingDensity : public ::testing::TestWithParam<ring_case> {};

TEST_P(RingDensity, PutsEveryPointAndBondWhereTheWalksDo) {
    const auto [d, n] = GetParam();
    const walk_densities walks(n - 1, d);
    std::array<int, max_order> order{};
    for (int i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::vector<double> x(static_cast<std::size_t>(n * d));
    constexpr std::uint64_t draws = 200000;
    std::vector<double> sum(static_cast<std::size_t>(2 * n), 0.0);
    std::vector<double> squares(sum.size(), 0.0);
    for (std::uint64_t i = 0; i < draws; ++i) {
        sample_stream r(17u, i);
        ring_points(r, n, d, x.data(), order, walks);
        for (int j = 1; j <= n; ++j) {
            const double* here = x.data() + (j % n) * d;
            const double* back = x.data() + (j - 1) * d;
            const double v[2] = {distance2(here, x.data(), d), distance2(here, back, d)};
            for (int k = 0; k < 2; ++k) {
                const auto at = static_cast<std::size_t>(2 * (j - 1) + k);
                sum[at] += v[k];
                squares[at] += v[k] * v[k];
            }
        }
    }
    const double bond = radial_moment(walks, 1, n, d + 1) / radial_moment(walks, 1, n, d - 1);
    for (int j = 1; j <= n; ++j) {
        const double exact[2] = {
            j == n ? 0.0 : radial_moment(walks, j, n, d + 1) / radial_moment(walks, j, n, d - 1),
            bond};
        for (int k = 0; k < 2; ++k) {
            const auto at = static_cast<std::size_t>(2 * (j - 1) + k);
            const double count = static_cast<double>(draws);
            const double mean = sum[at] / count;
            const double se = std::sqrt((squares[at] / count - mean * mean) / count);
            EXPECT_NEAR(mean, exact[k], 4.0 * se + 1e-12)
                << (k == 0 ? "point " : "bond ") << j << " d=" << d << " n=" << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, RingDensity,
                         ::testing::Values(ring_case{1, 6}, ring_case{3, 5}, ring_case{3, 8},
                                           ring_case{5, 4}, ring_case{5, 6}, ring_case{5, 9},
                                           ring_case{7, 6}, ring_case{7, 8}, ring_case{9, 5},
                                           ring_case{9, 7}),
                         [](const auto& p) {
                             std::string name(1, 'd');
                             name += std::to_string(p.param.d);
                             name += 'n';
                             name += std::to_string(p.param.n);
                             return name;
                         });

}  // namespace
}  // namespace quorbel::mayer
