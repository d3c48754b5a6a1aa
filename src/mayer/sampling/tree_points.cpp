// Pruefer decoding by the smallest leaf, then the points in breadth-first
// order from point 0, so that every parent is placed before its children.
#include "mayer/sampling/tree_points.hpp"

#include <array>
#include <cstddef>

#include "mayer/sampling/ball_step.hpp"

namespace quorbel::mayer {

namespace {

using point_list = std::array<int, max_tree_points>;

std::size_t at(int v) {
    return static_cast<std::size_t>(v);
}

}  // namespace

void tree_points(sample_stream& r, int n, int d, double* x) {
    // The tree's bonds from its code: each step joins the smallest leaf to
    // the code's next point.
    point_list code{};
    point_list degree{};
    for (int v = 0; v < n; ++v)
        degree[at(v)] = 1;
    for (int i = 0; i + 2 < n; ++i) {
        code[at(i)] = static_cast<int>(r.below(static_cast<std::uint32_t>(n)));
        ++degree[at(code[at(i)])];
    }
    std::array<point_list, max_tree_points> next{};  // neighbours of each point
    point_list neighbours{};
    const auto join = [&](int a, int b) {
        next[at(a)][at(neighbours[at(a)]++)] = b;
        next[at(b)][at(neighbours[at(b)]++)] = a;
    };
    for (int i = 0; i + 2 < n; ++i) {
        int leaf = 0;
        while (degree[at(leaf)] != 1)
            ++leaf;
        join(leaf, code[at(i)]);
        degree[at(leaf)] = 0;
        --degree[at(code[at(i)])];
    }
    if (n >= 2) {
        int a = 0;
        while (degree[at(a)] != 1)
            ++a;
        int b = a + 1;
        while (degree[at(b)] != 1)
            ++b;
        join(a, b);
    }
    // Breadth first from point 0.
    for (int c = 0; c < d; ++c)
        x[c] = 0.0;
    point_list queue{};
    std::array<bool, max_tree_points> placed{};
    placed[0] = true;
    int head = 0;
    int tail = 1;
    while (head < tail) {
        const int p = queue[at(head++)];
        for (int j = 0; j < neighbours[at(p)]; ++j) {
            const int v = next[at(p)][at(j)];
            if (placed[at(v)]) continue;
            placed[at(v)] = true;
            queue[at(tail++)] = v;
            double* to = x + static_cast<std::size_t>(v) * static_cast<std::size_t>(d);
            const double* from = x + static_cast<std::size_t>(p) * static_cast<std::size_t>(d);
            ball_step(r, d, to);
            for (int c = 0; c < d; ++c)
                to[c] += from[c];
        }
    }
}

}  // namespace quorbel::mayer
