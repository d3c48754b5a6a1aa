// Prints the control graphs of an order (up to 6) in 3D, in the form of the
// table in src/mayer/control_graphs.cpp: every 2-connected series-parallel
// graph of n points up to isomorphism, its integral from the series-parallel
// reduction, and the coefficient fitted by least squares to the groups'
// totals of COUNT configurations of the seed under the default mixture.
// Usage: control_table ORDER COUNT [SEED] [THREADS]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "mayer/biconnected_sum.hpp"
#include "mayer/control_graphs.hpp"
#include "mayer/labelled_table.hpp"
#include "mayer/method.hpp"
#include "mayer/series_parallel.hpp"

using namespace quorbel::mayer;

namespace {

struct control {
    std::uint32_t bonds = 0;
    double integral = 0.0;
    std::size_t copies = 0;
    std::vector<std::uint16_t> within;
};

// Sums over groups of x x^T, x = (raw total, control totals..., 1).
struct moments {
    std::vector<double> xx;
};

// Solves a x = b by Gaussian elimination with partial pivoting.
std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
    const std::size_t k = b.size();
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t best = c;
        for (std::size_t r = c + 1; r < k; ++r)
            if (std::fabs(a[r * k + c]) > std::fabs(a[best * k + c])) best = r;
        for (std::size_t x = 0; x < k; ++x)
            std::swap(a[c * k + x], a[best * k + x]);
        std::swap(b[c], b[best]);
        for (std::size_t r = c + 1; r < k; ++r) {
            const double f = a[r * k + c] / a[c * k + c];
            for (std::size_t x = c; x < k; ++x)
                a[r * k + x] -= f * a[c * k + x];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(k, 0.0);
    for (std::size_t c = k; c-- > 0;) {
        double s = b[c];
        for (std::size_t y = c + 1; y < k; ++y)
            s -= a[c * k + y] * x[y];
        x[c] = s / a[c * k + c];
    }
    return x;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: control_table ORDER COUNT [SEED] [THREADS]\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
    const auto seed = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
    if (n < 3 || n > labelled_table_order) {
        std::fprintf(stderr, "control_table: the order must be between 3 and %d\n",
                     labelled_table_order);
        return 2;
    }
    const std::uint32_t graphs = std::uint32_t{1} << (n * (n - 1) / 2);
    std::vector<control> controls;
    for (std::uint32_t b = 0; b < graphs; ++b) {
        if (!is_series_parallel(graph_of_bonds(n, b))) continue;
        const std::vector<std::uint32_t> copies = labelled_copies(n, b);
        if (copies.front() != b) continue;
        control c;
        c.bonds = b;
        c.integral = series_parallel_integral(graph_of_bonds(n, b));
        c.copies = copies.size();
        c.within = copies_within(n, copies);
        controls.push_back(std::move(c));
    }
    // Each labelled graph's S / q (times the prefactor) and 1 / q.
    const sampler s({n, 3, seed});
    std::vector<double> raw(graphs, 0.0), inverse(graphs, 0.0);
    {
        workspace w;
        double prefactor = -(n - 1) * std::pow(2.0, n - 1);
        for (int k = 2; k <= n; ++k)
            prefactor /= k;
        for (std::uint32_t b = 0; b < graphs; ++b) {
            const graph g = graph_of_bonds(n, b);
            const double q = s.reference_density(g, w);
            if (!(q > 0.0)) continue;
            inverse[b] = 1.0 / q;
            raw[b] = prefactor * static_cast<double>(biconnected_sum(g, w.sum)) / q;
        }
    }
    // Groups' totals, in 64 chunks merged in order so that the table does
    // not depend on the threads.
    const std::size_t k = controls.size() + 2;
    const auto group = static_cast<std::uint64_t>(s.arrangements());
    const std::uint64_t groups = count / group;
    constexpr int chunks = 64;
    std::vector<moments> part(chunks);
    const auto work = [&](int c) {
        workspace w;
        std::vector<double>& xx = part[static_cast<std::size_t>(c)].xx;
        xx.assign(k * k, 0.0);
        std::vector<double> x(k);
        for (std::uint64_t j = groups * static_cast<std::uint64_t>(c) / chunks;
             j < groups * static_cast<std::uint64_t>(c + 1) / chunks; ++j) {
            std::fill(x.begin(), x.end(), 0.0);
            x[k - 1] = 1.0;
            for (std::uint64_t i = j * group; i < (j + 1) * group; ++i) {
                const std::uint32_t b = bond_index(s.configuration(i, w));
                x[0] += raw[b];
                for (std::size_t t = 0; t < controls.size(); ++t)
                    x[t + 1] += controls[t].within[b] * inverse[b];
            }
            for (std::size_t a = 0; a < k; ++a)
                for (std::size_t e = 0; e < k; ++e)
                    xx[a * k + e] += x[a] * x[e];
        }
    };
    std::vector<std::thread> pool;
    const unsigned threads = argc > 4 ? static_cast<unsigned>(std::max(1, std::atoi(argv[4])))
                                      : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int c = static_cast<int>(t); c < chunks; c += static_cast<int>(threads))
                work(c);
        });
    for (std::thread& t : pool)
        t.join();
    std::vector<double> xx(k * k, 0.0);
    for (const moments& m : part)
        for (std::size_t a = 0; a < k * k; ++a)
            xx[a] += m.xx[a];
    // Covariances of the groups' totals; the controls' coefficients regress
    // the raw total on theirs.
    const double g = static_cast<double>(groups);
    const auto cov = [&](std::size_t a, std::size_t b) {
        return xx[a * k + b] / g - xx[a * k + k - 1] / g * xx[b * k + k - 1] / g;
    };
    const std::size_t m = controls.size();
    std::vector<double> a(m * m), r(m);
    for (std::size_t i = 0; i < m; ++i) {
        r[i] = cov(i + 1, 0);
        for (std::size_t j = 0; j < m; ++j)
            a[i * m + j] = cov(i + 1, j + 1);
    }
    const std::vector<double> beta = solve(a, r);
    double explained = 0.0;
    for (std::size_t i = 0; i < m; ++i)
        explained += beta[i] * r[i];
    std::printf("// %zu graphs; per configuration, deviation %.4f without, %.4f with\n", m,
                std::sqrt(cov(0, 0) / static_cast<double>(group)),
                std::sqrt((cov(0, 0) - explained) / static_cast<double>(group)));
    for (std::size_t i = 0; i < m; ++i)
        std::printf("    {0x%04x, %.17g, %.10g},  // %d bonds, %zu copies\n", controls[i].bonds,
                    controls[i].integral, beta[i], std::popcount(controls[i].bonds),
                    controls[i].copies);
    return 0;
}
