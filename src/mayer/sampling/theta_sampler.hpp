// Thetas of n points drawn exactly, in dimensions 1 to 128: two hubs joined
// by three walks of a, b and c unit-ball steps (a + b + c = n + 1, each of
// two steps or more), the 2-connected graphs without a Hamiltonian cycle
// that rings never give and trees give too rarely to weigh. A draw
//   1. picks the type (a, b, c), a <= b <= c, with the weight Z_abc / sym,
//      sym the number of its walks' orders that give the same theta (1, 2
//      or 6), and Z_abc = d ∫ s^(d-1) P_a P_b P_c ds, P_k = V p_k, the
//      integral of the theta's bonds over V^(n-1);
//   2. labels its points by a uniform order of 0 .. n-1: hubs, then the
//      walks' inner points in turn;
//   3. draws the hubs' separation s from s^(d-1) P_a P_b P_c by rejection
//      from a fixed staircase over cells of s (each P_k falls with s and
//      s^(d-1) rises), and a uniform direction;
//   4. draws each walk as a bridge between the hubs (walk_bridge.hpp).
// Every labelled theta then has the weight Z_abc / Σ L Z of all types, L =
// n! / (2 sym) the labelled thetas of a type, and the density of a
// configuration is its count of spanning thetas (graphs/spanning_thetas.hpp)
// over V^(n-1) Σ_types L Z. Σ_types Z / sym, which this gives as a
// logarithm, is all that the density needs beside the count.
#pragma once

#include <cstdint>
#include <vector>

#include "mayer/sample_stream.hpp"
#include "mayer/sampling/walk_bridge.hpp"

namespace quorbel::mayer {

// Per-thread room for a draw.
struct theta_scratch {
    std::vector<double> slots;  // the points by their place in the theta
    std::vector<int> labels;    // the point that takes each place
};

class theta_sampler {
  public:
    theta_sampler() = default;
    // 5 <= n <= 128, 1 <= d <= 128; `bridge` has walks of n - 3 steps or
    // more. Throws std::invalid_argument outside.
    theta_sampler(int n, const walk_bridge& bridge);

    int order() const { return n_; }
    // ln Σ_types Z_abc / sym_abc.
    double log_weight() const { return log_weight_; }
    // Z_abc of a type, as a logarithm; for the tests.
    double log_integral(int a, int b, int c) const;

    // Writes the n points of one theta, point 0 at the origin, drawing its
    // walks from `bridge` (the one it was made with, or one like it).
    void draw(sample_stream& r, const walk_bridge& bridge, double* x, theta_scratch& s) const;

  private:
    struct theta_type {
        int a = 0, b = 0, c = 0;
        double log_integral = 0.0;  // ln Z_abc
        double reach = 0.0;         // the hubs are nearer than this
        double top = 0.0;           // ln of the largest cell bound
        std::vector<double> bound;  // an upper bound of the density on each cell
        std::vector<double> floor;  // a lower bound
        std::vector<double> upto;   // the bounds, cumulated
    };
    double separation(sample_stream& r, const walk_bridge& bridge, const theta_type& t) const;

    int n_ = 0;
    int d_ = 0;
    double log_weight_ = 0.0;
    std::vector<theta_type> types_;
    std::vector<double> upto_;  // the types' weights, cumulated
};

}  // namespace quorbel::mayer
