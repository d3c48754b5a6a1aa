// Rings of n unit-ball steps drawn point by point, exactly, in dimensions 1
// to 128: point 0 at the origin, then a bridge of n steps from it back to
// the origin (walk_bridge.hpp), whose conditionals multiply to the ring
// density ∏ f / R_n.
#pragma once

#include <cstdint>

#include "mayer/sample_stream.hpp"
#include "mayer/sampling/walk_bridge.hpp"

namespace quorbel::mayer {

using ring_draw_counts = bridge_draw_counts;

class ring_sampler {
  public:
    // 2 <= n <= 128, 1 <= d <= 128.
    ring_sampler(int n, int d);

    int order() const { return n_; }
    int dimension() const { return bridge_.dimension(); }
    const walk_bridge& bridge() const { return bridge_; }

    // Writes the n points of one ring, point i at x[i d .. i d + d), point 0
    // at the origin.
    void draw(sample_stream& r, double* x, ring_draw_counts* counts = nullptr) const;

  private:
    int n_ = 0;
    walk_bridge bridge_;
};

}  // namespace quorbel::mayer
