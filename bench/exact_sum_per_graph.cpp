// The exact sum beside today's on each graph that reaches today's sum in
// runs of the tree method at 12 to 16 points (seed 1): the least of 30
// timings of each, so that a busy machine does not blur the comparison, the
// mean over the graphs, and the graphs on which the exact sum is slower by
// more than a fifth (and 0.2 us).
//
//   exact_sum_per_graph [n d]...   default: 12 3  12 5  12 8  14 5  14 8  16 8
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mayer/biconnected_sum.hpp"
#include "mayer/graphs/exact_sum.hpp"
#include "mayer/method.hpp"

namespace {

namespace mayer = quorbel::mayer;

template <class F>
double least_us(F f) {
    double least = 1e30;
    for (int r = 0; r < 30; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        least = std::min(least, dt.count());
    }
    return least * 1e6;
}

void compare(int order, int d) {
    const mayer::sampler sm({order, d, 1u});
    mayer::workspace w;
    mayer::sum_scratch s;
    int graphs = 0;
    int slower = 0;
    double today = 0.0;
    double exact = 0.0;
    for (std::uint64_t i = 0; graphs < 40 && i < 200000; ++i) {
        const mayer::graph g = sm.configuration(i, w);
        if (!mayer::biconnected(g) || mayer::zero_by_separator(g)) continue;
        const auto wide = mayer::graphs::widen<mayer::graphs::set64>(g);
        const double a = least_us([&] { (void)mayer::biconnected_sum(g, s); });
        const double b = least_us([&] { (void)mayer::graphs::exact_sum(wide, s, nullptr); });
        if (mayer::graphs::exact_sum(wide, s, nullptr).value != mayer::biconnected_sum(g, s)) {
            std::printf("n %d d %d configuration %llu: the sums differ\n", order, d,
                        static_cast<unsigned long long>(i));
            std::exit(1);
        }
        today += a;
        exact += b;
        slower += b > 1.2 * a + 0.2 ? 1 : 0;
        ++graphs;
    }
    std::printf("n %2d d %2d: %2d graphs, today %9.1f us, exact %9.1f us a graph, %d slower\n",
                order, d, graphs, today / graphs, exact / graphs, slower);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> cases{12, 3, 12, 5, 12, 8, 14, 5, 14, 8, 16, 8};
    if (argc > 1) {
        cases.clear();
        for (int i = 1; i < argc; ++i)
            cases.push_back(std::atoi(argv[i]));
    }
    for (std::size_t i = 0; i + 1 < cases.size(); i += 2)
        compare(cases[i], cases[i + 1]);
}
