// The committed table, and today's values where they were already pinned.
#include "mayer/integrals/ring_ratios.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>

#include "mayer/integrals/ring_ratio_table.hpp"
#include "mayer/ring_integral.hpp"

namespace quorbel::mayer {

double ring_integral_ratio(int n, int d) {
    if (n < 2 || n > max_ring_order || d < 1 || d > max_ring_dimension)
        throw std::invalid_argument("no ring integral");
    // The golden runs of orders and dimensions to 16 use these bits; the
    // table agrees with them to 1e-12.
    if (n <= 16 && d <= 16) return ring_ratio(n, d);
    return ring_ratio_table[static_cast<std::size_t>(d - 1)][static_cast<std::size_t>(n - 2)];
}

double log_ball_volume(int d) {
    return 0.5 * d * std::log(std::numbers::pi) - std::lgamma(0.5 * d + 1.0);
}

double log_ring_integral(int n, int d) {
    return std::log(ring_integral_ratio(n, d)) + (n - 1) * log_ball_volume(d);
}

}  // namespace quorbel::mayer
