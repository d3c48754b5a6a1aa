// Walks of unit-ball steps pinned at both ends, drawn point by point,
// exactly, in dimensions 1 to 128: the point k steps before the walk reaches
// the origin has the density ∝ 1{|y - x| < 1} p_k(|y|) given the point
// before it at x, and the product of these conditionals over a bridge of m
// steps from x_0 is ∏ f / (V^(m-1) p_m(|x_0|)). Each conditional is drawn
// in two parts, so that acceptance does not fall with the dimension:
//   - the radius s = |y| from its marginal s^(d-1) p_k(s) F(|x|, s), F the
//     share of the sphere of radius s within 1 of x, by rejection from a
//     staircase over cells of s: p_k falls with s, s^(d-1) rises, and F
//     rises to its peak at s^2 = |x|^2 - 1 and falls after it, so the
//     cell's ends bound each factor from above and below (a squeeze that
//     spares most evaluations);
//   - the direction on the cap given s: its cosine c with x's direction has
//     the density ∝ (1 - c^2)^((d-3)/2) above the rim's cosine c_0; for a
//     rim far from the equator, q = 1 - c^2 is drawn from ∝ q^((d-3)/2) on
//     (0, 1 - c_0^2) (the largest of uniforms, with a square-root step in
//     even d) and kept with probability c_0 / c; near the equator, a
//     uniform direction is kept when its cosine passes c_0.
// The walk densities come from walk_profiles: about 1e-11 relative or
// better in every d but 2, where it is 5e-10 (measured against the ring
// integrals and unit mass); the bounds are widened by 1e-9 of themselves so
// that the squeeze holds with them.
#pragma once

#include <cstdint>

#include "mayer/integrals/walk_profile.hpp"
#include "mayer/sample_stream.hpp"

namespace quorbel::mayer {

// Attempts of a draw: of the radius and of the direction, over its points.
struct bridge_draw_counts {
    std::uint64_t points = 0;
    std::uint64_t radius_attempts = 0;
    std::uint64_t direction_attempts = 0;
    std::uint64_t evaluations = 0;  // of p_k and F, where the squeeze did not decide
};

class walk_bridge {
  public:
    walk_bridge() = default;
    // Bridges of up to `steps` steps (1 to 127) in 1 <= d <= 128.
    walk_bridge(int steps, int d);

    int dimension() const { return d_; }
    const walk_profiles& walks() const { return walks_; }

    // The point `next`, k steps (1 <= k <= steps) before the origin, given
    // the one before it at prev (|prev| = from); redrawn in the rare case
    // that rounding puts it on a bond's edge.
    void point(sample_stream& r, int k, const double* prev, double from, double* next,
               bridge_draw_counts* counts) const;

  private:
    int d_ = 0;
    walk_profiles walks_;
    double sphere_beta_ = 0.0;  // B((d-1)/2, 1/2)
};

}  // namespace quorbel::mayer
