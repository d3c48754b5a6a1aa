// The densities p_k(r) of the end point of a walk of k uniform unit-ball
// steps from the origin, the convolutions whose value at the origin gives
// the ring integrals. A ring is drawn point by point from them: point i,
// n - i steps before closing on point 0, has the density
// ∝ 1{|x_i - x_(i-1)| < 1} p_(n-i)(|x_i|) given point i - 1, and the
// product of these conditionals is the ring density ∏ f along the cycle.
#pragma once

#include <cstddef>
#include <vector>

#include "mayer/ball_point.hpp"
#include "mayer/spline.hpp"

namespace quorbel::mayer {

// True where the densities are exact piecewise forms: the odd dimensions up
// to 9 (to 1e-10 relative; precision falls beyond).
bool has_walk_densities(int d);

class walk_densities {
  public:
    walk_densities() = default;
    // k = 1 .. steps; throws std::invalid_argument without exact forms.
    walk_densities(int steps, int d);

    bool empty() const { return pieces_.empty(); }
    int steps() const { return static_cast<int>(pieces_.size()); }

    // p_k(r) up to a factor fixed for each k, for r >= 0: zero from r = k on,
    // non-increasing in r (a convolution of radial log-concave functions).
    double at(int k, double r) const;
    // The factor: p_k(r) = normaliser(k) * at(k, r).
    double normaliser(int k) const;

    // Bounds of p_k over the cell of r^2 = r2 < k^2 (cells of k^2 / cells_a_step):
    // p_k at the cell's outer and inner edges, so that
    // below(k, r2) <= p_k(sqrt(r2)) <= above(k, r2) as p_k falls.
    static constexpr int cells = 1024;
    double below(int k, double r2) const { return edges_[edge(k, r2) + 1]; }
    double above(int k, double r2) const { return edges_[edge(k, r2)]; }

  private:
    std::size_t edge(int k, double r2) const {
        const auto j =
            static_cast<std::size_t>(r2 * inverse_width_[static_cast<std::size_t>(k - 1)]);
        return static_cast<std::size_t>(k - 1) * (cells + 1) + (j < cells ? j : cells - 1);
    }

    int m_ = 0;  // (d - 1) / 2
    // pieces_[k - 1][j] on [j, j + 1) in t = r - j: the numerator q of
    // (-(1/r) d/dr)^m P_k = q / r^(2m), with P_k the k-fold convolution of
    // (1 - x^2)^m; on j = 0 the whole polynomial in r.
    std::vector<std::vector<poly>> pieces_;
    std::vector<double> edges_;          // p_k at the cell edges, k by k
    std::vector<double> inverse_width_;  // cells / k^2
};

}  // namespace quorbel::mayer
