// Rejection for small dimensions; circles and simplex spacings beyond.
#include "mayer/ball_point.hpp"

#include <cmath>
#include <cstdint>

namespace quorbel::mayer {

namespace {

// Up to three coordinates from one 64-bit output, 21 bits each, at the
// midpoints of a grid of 2^-20 on (-1, 1): the grid is symmetric about 0
// and far finer than the overlaps resolve (its bias on an integral is of
// order 2^-20 relative, below any error a run reaches), and one output an
// attempt makes the point several times cheaper than one word a coordinate.
void cube_rejection(sample_stream& r, int d, double* x) {
    constexpr std::uint64_t field = (std::uint64_t{1} << 21) - 1;
    for (;;) {
        std::uint64_t bits = r.next64();
        double r2 = 0.0;
        for (int i = 0; i < d; ++i) {
            x[i] = static_cast<double>(bits & field) * 0x1p-20 + (0x1p-21 - 1.0);
            bits >>= 21;
            r2 += x[i] * x[i];
        }
        if (r2 < 1.0) return;
    }
}

// The same for d = 3, unrolled: the common case, a third of a
// configuration's time at low orders.
void cube_rejection_3(sample_stream& r, double* x) {
    constexpr std::uint64_t field = (std::uint64_t{1} << 21) - 1;
    constexpr double offset = 0x1p-21 - 1.0;
    for (;;) {
        const std::uint64_t bits = r.next64();
        const double a = static_cast<double>(bits & field) * 0x1p-20 + offset;
        const double b = static_cast<double>((bits >> 21) & field) * 0x1p-20 + offset;
        const double c = static_cast<double>((bits >> 42) & field) * 0x1p-20 + offset;
        const double r2 = a * a + b * b + c * c;
        if (r2 < 1.0) {
            x[0] = a;
            x[1] = b;
            x[2] = c;
            return;
        }
    }
}

// A uniform point of the unit circle: a point of the disc, normalised.
void circle_point(sample_stream& r, double& c, double& s) {
    for (;;) {
        const double a = r.symmetric();
        const double b = r.symmetric();
        const double q = a * a + b * b;
        if (q < 1.0 && q > 0x1p-40) {
            const double norm = std::sqrt(q);
            c = a / norm;
            s = b / norm;
            return;
        }
    }
}

// Even d = 2k, k >= 1.
void even_ball(sample_stream& r, int d, double* x) {
    const int k = d / 2;
    double cut[max_dimension / 2 + 1];
    for (int i = 0; i < k; ++i) {
        const double u = r.uniform();
        int j = i;
        for (; j > 0 && cut[j - 1] > u; --j)
            cut[j] = cut[j - 1];
        cut[j] = u;
    }
    double lo = 0.0;
    for (int i = 0; i < k; ++i) {
        const double w = cut[i] - lo;
        lo = cut[i];
        double c = 0.0;
        double s = 0.0;
        circle_point(r, c, s);
        const double radius = std::sqrt(w);
        x[2 * i] = radius * c;
        x[2 * i + 1] = radius * s;
    }
}

}  // namespace

void ball_point(sample_stream& r, int d, double* x) {
    if (d == 3) {
        cube_rejection_3(r, x);
        return;
    }
    if (d < 3) {
        cube_rejection(r, d, x);
        return;
    }
    if (d % 2 == 0) {
        even_ball(r, d, x);
        return;
    }
    const int half = (d - 1) / 2;
    double z = 0.0;
    double h = 0.0;
    for (;;) {
        z = r.symmetric();
        h = 1.0 - z * z;
        double p = 1.0;
        for (int i = 0; i < half; ++i)
            p *= h;
        if (r.uniform() < p) break;
    }
    even_ball(r, d - 1, x);
    const double scale = std::sqrt(h);
    for (int i = 0; i < d - 1; ++i)
        x[i] *= scale;
    x[d - 1] = z;
}

}  // namespace quorbel::mayer
