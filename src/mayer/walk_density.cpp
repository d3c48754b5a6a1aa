// Walk densities from the same 1D convolutions as the ring integrals. In 3D
// a radial density p and its projection P onto a line satisfy
// p(r) = -P'(r) / (2 pi r); the projection of the unit ball is
// pi (1 - x^2), and projections of convolutions are 1D convolutions.
#include "mayer/walk_density.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace quorbel::mayer {

bool has_walk_densities(int d) {
    return d == 1 || d == 3;
}

walk_densities::walk_densities(int steps, int d) : d_(d) {
    if (!has_walk_densities(d) || steps < 1) throw std::invalid_argument("no walk densities");
    spline s;
    s.half = 1;
    poly kernel;
    if (d == 1) {
        s.pieces = {poly{1.0}, poly{1.0}};
        kernel = {1.0};
    } else {
        s.pieces = {poly{0.0, 2.0, -1.0}, poly{1.0, 0.0, -1.0}};  // 1 - x^2 about -1 and 0
        kernel = {1.0, 0.0, -1.0};
    }
    for (int k = 1; k <= steps; ++k) {
        if (k > 1) s = convolve(s, kernel);
        std::vector<poly> radial;
        for (int j = 0; j < k; ++j) {
            const poly& p = s.pieces[static_cast<std::size_t>(j + s.half)];
            if (d == 1) {
                radial.push_back(p);
                continue;
            }
            poly minus = derivative(p);
            for (double& c : minus)
                c = -c;
            if (j == 0) {
                // P is even, so -P' is odd and -P'(t) / t a polynomial.
                if (!minus.empty()) minus.erase(minus.begin());
            }
            radial.push_back(minus);
        }
        pieces_.push_back(radial);
    }
    for (int k = 1; k <= steps; ++k) {
        const double width = static_cast<double>(k) * k / cells;
        inverse_width_.push_back(1.0 / width);
        for (int j = 0; j <= cells; ++j)
            edges_.push_back(j == cells ? 0.0 : at(k, std::sqrt(j * width)));
    }
}

double walk_densities::at(int k, double r) const {
    if (r >= k) return 0.0;
    const int j = static_cast<int>(r);
    const double t = r - j;
    const poly& p = pieces_[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j)];
    const double v = value_at(p, t);
    if (d_ == 1 || j == 0) return v;
    return v / r;
}

}  // namespace quorbel::mayer
