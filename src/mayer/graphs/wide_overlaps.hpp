// The overlap graph of up to 128 points in any dimension: a bond where two
// points are closer than 1. A pair's squared distance is summed in the order
// of the coordinates and left as soon as it reaches 1, which decides the
// same as the whole sum, since adding squares never lowers it.
#pragma once

#include <cstddef>

#include "mayer/graphs/wide_graph.hpp"

namespace quorbel::mayer::graphs {

template <class M>
wide_graph<M> wide_overlaps(int n, int d, const double* x) {
    wide_graph<M> g;
    g.n = n;
    const auto dims = static_cast<std::size_t>(d);
    for (int a = 1; a < n; ++a) {
        const double* p = x + dims * static_cast<std::size_t>(a);
        for (int b = 0; b < a; ++b) {
            const double* q = x + dims * static_cast<std::size_t>(b);
            double r2 = 0.0;
            std::size_t c = 0;
            while (c < dims && r2 < 1.0) {
                const std::size_t block = c + 8 < dims ? c + 8 : dims;
                for (; c < block; ++c)
                    r2 += (p[c] - q[c]) * (p[c] - q[c]);
            }
            if (r2 < 1.0) add_edge(g, a, b);
        }
    }
    return g;
}

}  // namespace quorbel::mayer::graphs
