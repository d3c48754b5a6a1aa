// Rings drawn point by point in every dimension: every bond of the cycle
// present; the law against rings kept from whole walks that happen to close
// (an independent draw of the same density) in low dimensions; in high
// dimensions, where no walk closes, the cycle's symmetries, which an
// approximate conditional breaks: every bond has the law of the first, and
// point j that of point n - j. Kolmogorov-Smirnov statistics of two samples
// with fixed seeds, against the bound of a 0.1% test.
#include "mayer/sampling/ring_sampler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "mayer/ball_point.hpp"
#include "mayer/integrals/plain_math.hpp"

namespace quorbel::mayer {
namespace {

using std::size_t;

double distance(const double* a, const double* b, int d) {
    double s = 0.0;
    for (int c = 0; c < d; ++c)
        s += (a[c] - b[c]) * (a[c] - b[c]);
    return std::sqrt(s);
}

// The largest gap between the empirical distributions of a and b.
double ks_statistic(std::vector<double> a, std::vector<double> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    size_t i = 0;
    size_t j = 0;
    double worst = 0.0;
    while (i < a.size() && j < b.size()) {
        const double v = std::min(a[i], b[j]);
        while (i < a.size() && a[i] <= v)
            ++i;
        while (j < b.size() && b[j] <= v)
            ++j;
        const double gap = std::fabs(static_cast<double>(i) / static_cast<double>(a.size()) -
                                     static_cast<double>(j) / static_cast<double>(b.size()));
        worst = std::max(worst, gap);
    }
    return worst;
}

double ks_bound(size_t n, size_t m) {
    const double a = static_cast<double>(n);
    const double b = static_cast<double>(m);
    return 1.95 * std::sqrt((a + b) / (a * b));
}

struct ring_case {
    int d;
    int n;
};

TEST(RingSampler, ClosesEveryBond) {
    for (const ring_case c : {ring_case{1, 5}, ring_case{2, 7}, ring_case{6, 12}, ring_case{16, 20},
                              ring_case{40, 30}, ring_case{128, 10}}) {
        const ring_sampler sampler(c.n, c.d);
        std::vector<double> x(static_cast<size_t>(c.n * c.d));
        for (std::uint64_t i = 0; i < 200; ++i) {
            sample_stream r(3u, i);
            sampler.draw(r, x.data());
            for (int k = 0; k < c.n; ++k) {
                const double* a = x.data() + static_cast<size_t>(k * c.d);
                const double* b = x.data() + static_cast<size_t>(((k + 1) % c.n) * c.d);
                ASSERT_LT(distance(a, b, c.d), 1.0) << "d=" << c.d << " n=" << c.n << " bond " << k;
            }
        }
    }
}

// |x_1|, |x_2| and |x_1 - x_2| of drawn rings against rings of n - 1
// uniform steps kept when they end within 1 of the start.
// On a line a step may cross to the far side of the origin whenever the
// whole of the next ball lies within reach of it: for a ring of three
// points, given x1 = a > 0 the second is uniform on (a - 1, 1), so it has the
// other sign with probability (1 - a) / (2 - a); with a's density ∝ 2 - a
// that is 1/3.
TEST(RingSampler, CrossesTheOriginOnALine) {
    const ring_sampler ring(3, 1);
    std::vector<double> x(3);
    constexpr int draws = 30000;
    int crossed = 0;
    for (int i = 0; i < draws; ++i) {
        sample_stream r(41u, static_cast<std::uint64_t>(i));
        ring.draw(r, x.data());
        if (x[1] * x[2] < 0.0) ++crossed;
    }
    EXPECT_NEAR(static_cast<double>(crossed) / draws, 1.0 / 3.0, 0.015);
}

TEST(RingSampler, DrawsTheLawOfClosedWalks) {
    for (const ring_case c :
         {ring_case{2, 5}, ring_case{5, 4}, ring_case{8, 5}, ring_case{12, 4}}) {
        constexpr int rings = 10000;
        const ring_sampler sampler(c.n, c.d);
        std::vector<double> x(static_cast<size_t>(c.n * c.d));
        std::vector<double> drawn[3];
        std::vector<double> kept[3];
        const auto record = [&](std::vector<double>* to) {
            const double* p1 = x.data() + c.d;
            const double* p2 = x.data() + 2 * c.d;
            to[0].push_back(distance(p1, x.data(), c.d));
            to[1].push_back(distance(p2, x.data(), c.d));
            to[2].push_back(distance(p1, p2, c.d));
        };
        for (std::uint64_t i = 0; i < rings; ++i) {
            sample_stream r(7u, i);
            sampler.draw(r, x.data());
            record(drawn);
        }
        double step[max_dimension];
        for (std::uint64_t i = 0; kept[0].size() < rings; ++i) {
            sample_stream r(8u, i);
            for (int e = 0; e < c.d; ++e)
                x[static_cast<size_t>(e)] = 0.0;
            for (int k = 1; k < c.n; ++k) {
                ball_point(r, c.d, step);
                for (int e = 0; e < c.d; ++e)
                    x[static_cast<size_t>(k * c.d + e)] =
                        x[static_cast<size_t>((k - 1) * c.d + e)] + step[e];
            }
            if (distance(x.data() + (c.n - 1) * c.d, x.data(), c.d) < 1.0) record(kept);
        }
        for (int q = 0; q < 3; ++q)
            EXPECT_LT(ks_statistic(drawn[q], kept[q]), ks_bound(rings, rings))
                << "d=" << c.d << " n=" << c.n << " quantity " << q;
    }
}

// In high dimensions: bond 0-1 against the bond halfway round and the
// closing bond, and point 2 against point n - 2.
// A triangle's point 1 in high dimensions, exactly: |x_1| = s has the
// density ∝ s^(d-1) times the lens of two unit balls at distance s,
// I_(1-s^2/4)((d+1)/2, 1/2), on (0, 1); one-sample Kolmogorov-Smirnov
// against its distribution function by Simpson's rule.
TEST(RingSampler, DrawsATriangleSPointFromTheLensInHighDimensions) {
    for (const int d : {30, 64, 128}) {
        constexpr int rings = 4000;
        constexpr int cells = 4000;
        const double a = (d + 1) / 2.0;
        // B(a, 1/2) for a = (d+1)/2 from B(1/2, 1/2) = pi or B(1, 1/2) = 2.
        double whole = d % 2 == 0 ? std::numbers::pi : 2.0;
        for (double b = d % 2 == 0 ? 0.5 : 1.0; b < a; b += 1.0)
            whole = whole * b / (b + 0.5);
        const auto density = [&](double s) {
            const double x = 1.0 - s * s / 4.0;
            const double front = std::pow(x, a) * (s / 2.0);
            return std::pow(s, d - 1) * regularised_beta(x, a, 0.5, whole, front);
        };
        std::vector<double> cdf(cells + 1, 0.0);
        const double h = 1.0 / cells;
        for (int i = 1; i <= cells; ++i) {
            const double l = (i - 1) * h;
            cdf[static_cast<size_t>(i)] =
                cdf[static_cast<size_t>(i - 1)] +
                h / 6.0 * (density(l) + 4.0 * density(l + h / 2.0) + density(l + h));
        }
        const double total = cdf[cells];
        const ring_sampler sampler(3, d);
        std::vector<double> x(static_cast<size_t>(3 * d));
        std::vector<double> s;
        for (std::uint64_t i = 0; i < rings; ++i) {
            sample_stream r(10u, i);
            sampler.draw(r, x.data());
            s.push_back(distance(x.data() + d, x.data(), d));
        }
        std::sort(s.begin(), s.end());
        double worst = 0.0;
        for (size_t i = 0; i < s.size(); ++i) {
            const double u = s[i] / h;
            const auto c = static_cast<size_t>(u);
            const double f =
                (c >= cells ? total
                            : cdf[c] + (u - static_cast<double>(c)) * (cdf[c + 1] - cdf[c])) /
                total;
            worst = std::max({worst, std::fabs(f - static_cast<double>(i) / rings),
                              std::fabs(f - static_cast<double>(i + 1) / rings)});
        }
        EXPECT_LT(worst, 1.95 / std::sqrt(rings)) << "d=" << d;
    }
}

TEST(RingSampler, KeepsTheSymmetriesOfTheCycleInHighDimensions) {
    for (const ring_case c : {ring_case{40, 8}, ring_case{100, 6}, ring_case{128, 12}}) {
        constexpr int rings = 4000;
        const ring_sampler sampler(c.n, c.d);
        std::vector<double> x(static_cast<size_t>(c.n * c.d));
        std::vector<double> first;
        std::vector<double> half;
        std::vector<double> last;
        std::vector<double> second;
        std::vector<double> mirror;
        const auto at = [&](int i) { return x.data() + static_cast<size_t>(i * c.d); };
        for (std::uint64_t i = 0; i < rings; ++i) {
            sample_stream r(9u, i);
            sampler.draw(r, x.data());
            first.push_back(distance(at(1), at(0), c.d));
            half.push_back(distance(at(c.n / 2), at(c.n / 2 + 1), c.d));
            last.push_back(distance(at(c.n - 1), at(0), c.d));
            second.push_back(distance(at(2), at(0), c.d));
            mirror.push_back(distance(at(c.n - 2), at(0), c.d));
        }
        const double bound = ks_bound(rings, rings);
        EXPECT_LT(ks_statistic(first, half), bound) << "d=" << c.d << " n=" << c.n;
        EXPECT_LT(ks_statistic(first, last), bound) << "d=" << c.d << " n=" << c.n;
        EXPECT_LT(ks_statistic(second, mirror), bound) << "d=" << c.d << " n=" << c.n;
    }
}

// Ten rings of seed 12345 hashed bit by bit: the same on every build (gcc
// and clang, -O0 to -O3, -march=native, the sanitizers), since the draw
// uses + - * / and sqrt alone.
TEST(RingSampler, PinsTheBitsOfItsRings) {
    struct pinned {
        int d;
        int n;
        std::uint64_t hash;
    };
    for (const pinned p : {pinned{3, 6, 0xbd48cda55894e375u}, pinned{20, 64, 0x661ceac512dbe919u},
                           pinned{128, 24, 0xc7f220ebbc18e8b5u}}) {
        const ring_sampler sampler(p.n, p.d);
        std::vector<double> x(static_cast<size_t>(p.n * p.d));
        std::uint64_t h = 0;
        for (std::uint64_t i = 0; i < 10; ++i) {
            sample_stream r(12345u, i);
            sampler.draw(r, x.data());
            for (const double v : x)
                h = h * 0x100000001b3u ^ std::bit_cast<std::uint64_t>(v);
        }
        EXPECT_EQ(h, p.hash) << "d=" << p.d << " n=" << p.n;
    }
}

TEST(RingSampler, DrawsTheSameBitsForTheSameConfiguration) {
    const ring_sampler sampler(24, 33);
    std::vector<double> a(24 * 33);
    std::vector<double> b(24 * 33);
    for (std::uint64_t i = 0; i < 20; ++i) {
        sample_stream r1(4u, i);
        sample_stream r2(4u, i);
        sampler.draw(r1, a.data());
        sampler.draw(r2, b.data());
        ASSERT_EQ(a, b) << "configuration " << i;
    }
    EXPECT_THROW(ring_sampler(129, 3), std::invalid_argument);
    EXPECT_THROW(ring_sampler(5, 129), std::invalid_argument);
}

}  // namespace
}  // namespace quorbel::mayer
