// Circles on the simplex of squared radii, as ball_point does up to 16
// dimensions, for any even dimension.
#include "mayer/sampling/sphere_direction.hpp"

#include <cmath>
#include <cstdint>

#include "mayer/ball_point.hpp"

namespace quorbel::mayer {

void sphere_direction(sample_stream& r, int d, double* u) {
    if (d == 1) {
        u[0] = (r.next64() >> 63) != 0 ? 1.0 : -1.0;
        return;
    }
    const int m = (d + 1) / 2;
    double cut[max_sampling_dimension / 2 + 1];
    for (int i = 0; i + 1 < m; ++i) {
        const double v = r.uniform();
        int j = i;
        for (; j > 0 && cut[j - 1] > v; --j)
            cut[j] = cut[j - 1];
        cut[j] = v;
    }
    cut[m - 1] = 1.0;
    double lo = 0.0;
    double norm2 = 0.0;
    for (int i = 0; i < m; ++i) {
        const double w = cut[i] - lo;
        lo = cut[i];
        double a = 0.0;
        double b = 0.0;
        double q = 0.0;
        while (!disc_point_attempt(r.next64(), a, b, q)) {
        }
        const double t = std::sqrt(w / q);
        u[2 * i] = a * t;
        norm2 += u[2 * i] * u[2 * i];
        if (2 * i + 1 < d) {
            u[2 * i + 1] = b * t;
            norm2 += u[2 * i + 1] * u[2 * i + 1];
        }
    }
    const double scale = 1.0 / std::sqrt(norm2);
    for (int c = 0; c < d; ++c)
        u[c] *= scale;
}

}  // namespace quorbel::mayer
