// The estimate above 16 points or 16 dimensions: each configuration a group
// of its own, drawn from a mixture of uniform labelled trees (a small share:
// they reach every 2-connected graph), rings drawn point by point and, below
// the dimensions where rings carry nearly all of the value, thetas drawn
// point by point (the 2-connected graphs without a Hamiltonian cycle that
// trees reach too rarely); its overlap graph at the width its order needs,
// S by the exact sum, and the value -(n-1) 2^(n-1)/n! S / q in units of
// b2^(n-1) with the reference density
//   q V^(n-1) = w_T tau(H) / n^(n-2) + w_R hc(H) / (((n-1)!/2) R_n / V^(n-1))
//             + w_Θ th(H) / ((n!/2) Σ_types Z_abc / sym_abc),
// th(H) the spanning thetas of H (sampling/theta_sampler.hpp).
// Values are tallied over a scale 2^k fixed by (n, d), the size of a bare
// ring's value, so that the fixed point holds them from 1e-57 to 1e21.
#pragma once

#include <cstdint>
#include <vector>

#include "mayer/biconnected_sum.hpp"
#include "mayer/graphs/reference_counts.hpp"
#include "mayer/sampling/ring_sampler.hpp"
#include "mayer/sampling/theta_sampler.hpp"
#include "mayer/tally.hpp"
#include "run/unit_stop.hpp"

namespace quorbel::mayer {

inline constexpr int max_wide_order = 128;
inline constexpr int max_wide_dimension = 128;

// The tree share of the wide mixture; rings take the rest, or share it
// with thetas from wide_thetas_from to below wide_weighs_all_from.
inline constexpr double wide_tree_share = 0.1;

// Thetas are drawn from 10 dimensions to below wide_weighs_all_from, at
// five points or more. Below 10 dimensions they left more configurations
// out (their search meets denser graphs) and gave no better estimate at
// (d, n) = (8, 20) or (3, 17).
inline constexpr int wide_thetas_from = 10;
bool wide_draws_thetas(int order, int dimension);

// Their share, taken from the rings', grows with their part of the two
// integrals, r / (1 + r) for r = (n!/2) Σ Z/sym over ((n-1)!/2) R_n: 0.45 of
// it, held within 0.02 and 0.4. Measured with fixed shares: 0.03 to 0.15
// gave the same error within the seeds' scatter at (20, 24), (20, 64),
// (25, 48) and (30, 64), where r is 0.007 to 0.12; at (12, 24), r = 1.5,
// 0.3 and 0.5 gave a third less error than 0.1; at (16, 32), r = 0.34, 0.5
// a fifth more than 0.1.
double wide_theta_share_for(double log_ratio);

// The dimension from which the part of the 2-connected graphs without a
// Hamiltonian cycle, which without thetas only the trees reach, was within
// the errors of the published values (35 to 100 dimensions, 17 to 64
// points); below it, trees alone drew them too rarely to weigh, and runs
// missed their part (0.5 % to 0.7 % of B64 and B96 in 30 dimensions, 3 % of
// B24 in 20, 43 % in 12).
inline constexpr int wide_weighs_all_from = 35;

// With thetas, the dimension from which what is left to the trees (the
// 2-connected graphs with neither a Hamiltonian cycle nor a spanning theta)
// was within the errors: 20 to 30 dimensions, 24 to 128 points. Below it
// runs miss its part: 1.3 % to 1.4 % of B24 and B32 in 16 dimensions, 3 %
// of B32 in 14, 7 % and 9 % of B17 and B24 in 12.
inline constexpr int wide_thetas_weigh_all_from = 20;

// Points placed by the search for a configuration's Hamiltonian cycles
// before it is left out.
inline constexpr std::uint64_t cycle_budget = std::uint64_t{1} << 22;

// The most bonds the exact sum's enumeration may leave to decide: it visits
// up to 2^k kernels, so denser graphs (compact configurations at low
// dimensions) are left out rather than let one configuration take hours.
inline constexpr int wide_enumerate_most = 30;

// Per-thread scratch, sized on first use.
struct wide_scratch {
    std::vector<double> points;
    sum_scratch sum;
    graphs::tree_scratch trees;
    theta_scratch thetas;
};

// One configuration's outcome: its value in units of b2^(n-1), unscaled,
// and whether it was 2-connected, S != 0, or left out (its S or its cycles
// beyond reach, or its density beyond a double).
struct wide_outcome {
    bool biconnected = false;
    bool nonzero = false;
    bool left_out = false;
    bool stopped = false;
    std::int64_t s = 0;
    double value = 0.0;
};

class wide_sampler {
  public:
    // 2 <= n <= 128, 1 <= d <= 128, 0 < tree_share <= 1; thetas, with the
    // share above, need five points and a tree share below a half. Throws
    // std::invalid_argument outside.
    wide_sampler(int n, int d, std::uint32_t seed, double tree_share, bool thetas = false);

    // Adds configurations [first, first + count) to t, each a group of one;
    // false when `stop` asked to give up part way. Configurations left out
    // count among t.clipped and add 0.
    bool evaluate(std::uint64_t first, std::uint64_t count, tally& t, wide_scratch& w,
                  const run::unit_stop* stop) const;

    // Configuration i alone.
    wide_outcome sample(std::uint64_t i, wide_scratch& w, const run::unit_stop* stop) const;

    int order() const { return n_; }
    int dimension() const { return d_; }
    double tree_share() const { return tree_share_; }
    double theta_share() const { return theta_share_; }
    double ring_share() const { return 1.0 - tree_share_ - theta_share_; }
    // ln Σ_types Z_abc / sym_abc, where thetas have a share.
    double theta_log_weight() const { return thetas_.log_weight(); }
    // The tallied values are v / 2^k for this k.
    int scale_exponent() const { return scale_; }

  private:
    template <class M>
    wide_outcome value_of(const double* x, wide_scratch& w, const run::unit_stop* stop) const;

    int n_ = 0;
    int d_ = 0;
    std::uint32_t seed_ = 0;
    double tree_share_ = 1.0;
    double tree_term_ = 0.0;  // w_T n! / ((n-1) 2^(n-1) n^(n-2))
    double ring_term_ = 0.0;  // w_R n / ((n-1) 2^(n-2) R_n / V^(n-1))
    double theta_share_ = 0.0;
    double theta_term_ = 0.0;  // w_Θ / ((n-1) 2^(n-2) Σ_types Z_abc / sym_abc)
    theta_sampler thetas_;
    int scale_ = 0;
    std::vector<ring_sampler> rings_;  // one, where rings have a share
};

}  // namespace quorbel::mayer
