// Convolution piece by piece: each output piece gathers the three input
// pieces that reach it, with the kernel shifted to their local variables.
#include "mayer/spline.hpp"

#include <cstddef>

namespace quorbel::mayer {

namespace {

// Coefficients K[a][b] of s^a t^b in h(s - t + c).
std::vector<poly> shifted_kernel(const poly& h, double c) {
    const std::size_t deg = h.size();
    std::vector<poly> total(deg, poly(deg, 0.0));
    std::vector<poly> power(deg, poly(deg, 0.0));  // (s - t + c)^a
    power[0][0] = 1.0;
    for (std::size_t a = 0; a < deg; ++a) {
        if (a > 0) {
            std::vector<poly> next(deg, poly(deg, 0.0));
            for (std::size_t i = 0; i < deg; ++i) {
                for (std::size_t j = 0; i + j < deg; ++j) {
                    const double v = power[i][j];
                    if (v == 0.0) continue;
                    next[i][j] += c * v;
                    if (i + 1 < deg) next[i + 1][j] += v;
                    if (j + 1 < deg) next[i][j + 1] -= v;
                }
            }
            power = next;
        }
        for (std::size_t i = 0; i < deg; ++i)
            for (std::size_t j = 0; j < deg; ++j)
                total[i][j] += h[a] * power[i][j];
    }
    return total;
}

enum class range { below_s, whole, above_s };

// Adds ∫ p(t) h(s - t + c) dt over the range to `out`, a polynomial in s.
void add_part(poly& out, const poly& p, const std::vector<poly>& kernel, range part) {
    for (std::size_t a = 0; a < kernel.size(); ++a) {
        for (std::size_t b = 0; b < kernel.size(); ++b) {
            const double kab = kernel[a][b];
            if (kab == 0.0) continue;
            for (std::size_t k = 0; k < p.size(); ++k) {
                const std::size_t e = k + b + 1;
                const double w = kab * p[k] / static_cast<double>(e);
                if (part == range::whole || part == range::above_s) {
                    if (out.size() <= a) out.resize(a + 1, 0.0);
                    out[a] += w;
                }
                if (part != range::whole) {
                    const std::size_t to = a + e;
                    if (out.size() <= to) out.resize(to + 1, 0.0);
                    out[to] += part == range::below_s ? w : -w;
                }
            }
        }
    }
}

}  // namespace

spline convolve(const spline& p, const poly& h) {
    const std::vector<poly> k_minus = shifted_kernel(h, -1.0);
    const std::vector<poly> k_zero = shifted_kernel(h, 0.0);
    const std::vector<poly> k_plus = shifted_kernel(h, 1.0);
    spline out;
    out.half = p.half + 1;
    out.pieces.assign(static_cast<std::size_t>(2 * out.half), poly{});
    for (int i = -out.half; i < out.half; ++i) {
        poly& o = out.pieces[static_cast<std::size_t>(i + out.half)];
        const auto piece = [&](int j) -> const poly* {
            if (j < -p.half || j >= p.half) return nullptr;
            return &p.pieces[static_cast<std::size_t>(j + p.half)];
        };
        // y in [i+1, x+1): u = s - t - 1; y in [i, i+1): u = s - t;
        // y in (x-1, i): u = s - t + 1.
        if (const poly* q = piece(i + 1)) add_part(o, *q, k_minus, range::below_s);
        if (const poly* q = piece(i)) add_part(o, *q, k_zero, range::whole);
        if (const poly* q = piece(i - 1)) add_part(o, *q, k_plus, range::above_s);
    }
    return out;
}

double integral(const poly& p) {
    double v = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k)
        v += p[k] / static_cast<double>(k + 1);
    return v;
}

double value_at(const poly& p, double t) {
    double v = 0.0;
    for (std::size_t k = p.size(); k-- > 0;)
        v = v * t + p[k];
    return v;
}

poly derivative(const poly& p) {
    poly out;
    for (std::size_t k = 1; k < p.size(); ++k)
        out.push_back(static_cast<double>(k) * p[k]);
    return out;
}

}  // namespace quorbel::mayer
