// A ring as a bridge from the origin back to it.
#include "mayer/sampling/ring_sampler.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "mayer/sampling/sphere_direction.hpp"

namespace quorbel::mayer {

ring_sampler::ring_sampler(int n, int d) : n_(n) {
    if (n < 2 || n > 128 || d < 1 || d > max_sampling_dimension)
        throw std::invalid_argument("no ring sampler");
    bridge_ = walk_bridge(n - 1, d);
}

void ring_sampler::draw(sample_stream& r, double* x, ring_draw_counts* counts) const {
    const int d = bridge_.dimension();
    for (int e = 0; e < d; ++e)
        x[e] = 0.0;
    double from = 0.0;  // |x| of the previous point
    for (int i = 1; i < n_; ++i) {
        const int k = n_ - i;
        const double* prev = x + static_cast<std::size_t>((i - 1) * d);
        double* next = x + static_cast<std::size_t>(i * d);
        if (counts != nullptr) ++counts->points;
        bridge_.point(r, k, prev, from, next, counts);
        double r2 = 0.0;
        for (int e = 0; e < d; ++e)
            r2 += next[e] * next[e];
        from = std::sqrt(r2);
    }
}

}  // namespace quorbel::mayer
