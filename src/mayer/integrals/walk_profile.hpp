// The densities p_k(s) of the end of a walk of k uniform unit-ball steps, in
// every dimension to 128, from + - * / and sqrt alone (and the exp and log
// of plain_math.hpp), so that every build gives the same bits:
//   - p_1 = 1{s < 1} / V and p_2 = I_(1 - s^2/4)((d+1)/2, 1/2) / V, the lens
//     of two balls, exactly;
//   - p_(k+1)(r) = d ∫ s^(d-1) p_k(s) F(r, s) ds, with F(r, s) the share of
//     the sphere of radius s about 0 that lies within 1 of a point at
//     distance r, I_(1-c^2)((d-1)/2, 1/2) / 2 for the cosine c of its rim
//     (one minus that for c < 0), by 17-point Clenshaw-Curtis rules
//     between the panels' ends and the points where F meets 0 or 1, cut
//     further near the origin, where s^(d-1) is steep.
// Each p_k is kept at 17 Chebyshev-Lobatto points of every panel, half a
// unit wide (a quarter in d = 4, 6, 8 and from d = 64), in the variable v
// with s = e ± w v^2 about the integer end e of a panel that has one:
// at the integers p_k has its singular points, with half-integer powers in
// even d, which this makes smooth. A panel that falls steeply is kept as
// log p_k. Beyond the last panel where s^(d-1) p_k reaches e^-92 of its
// largest value, p_k is taken as 0.
#pragma once

#include <cstddef>
#include <vector>

namespace quorbel::mayer {

class walk_profiles {
  public:
    walk_profiles() = default;
    // k = 1 .. steps, d = 1 .. 128.
    walk_profiles(int steps, int d);

    int steps() const { return static_cast<int>(kept_.size()); }
    int dimension() const { return d_; }

    // p_k(s) for s >= 0.
    double at(int k, double s) const;
    // The radius beyond which p_k is taken as 0 (at most k).
    double reach(int k) const;
    // The unit ball's volume V, of p_1 = 1 / V.
    double volume() const { return volume_; }

    static constexpr int points = 17;  // a panel's

  private:
    struct profile {
        int panels = 0;
        std::vector<double> value;          // panels x points: p_k, or ln p_k where logged
        std::vector<unsigned char> logged;  // 0 p_k, 1 ln p_k, 2 ln p_k less the edge's power
        double edge_power = 0.0;
    };
    static void settle(profile& to, int k, int d, int per);
    double panel_value(const profile& p, int panel, double s) const;

    int d_ = 0;
    int per_unit_ = 2;  // panels a unit of s: 4 where p_k is steeper or less smooth
    double volume_ = 0.0;
    std::vector<profile> kept_;  // k - 1
};

}  // namespace quorbel::mayer
