// The direct method as work units. In orders 3 and up every shot takes each
// of its P moving points from the stream of accepted unit-ball vects, P at a
// time, whatever its outcomes: shot s takes vects s·P … s·P + P − 1. Unit k is
// a fixed stretch of the raw generator stream, attempts k·A … (k + 1)·A − 1,
// reached by jumping the generator ahead; its vects are the accepted ones
// among them, and their place in the vect stream is the count accepted by the
// units before it. Unit k evaluates the shots whose last vect it drew; the
// one that straddles the border takes its first vects from the tail of the
// units before, which their carry holds.
//
// Order 2 tests no bond and draws nothing: its one unit holds every shot,
// each a hit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "direct/catalogue.hpp"
#include "direct/diagrams.hpp"
#include "direct/evaluator.hpp"
#include "direct/geometry.hpp"
#include "direct/random.hpp"
#include "run/estimate.hpp"
#include "run/runner.hpp"

namespace quorbel::direct {

// Attempts a unit draws: its vects (12 bytes each) stay in a core's cache.
inline constexpr std::uint64_t attempts_per_unit = 16384;

// What units 0 … k hand on: the vects they accepted (shots, for order 2), and
// the last min(count, P − 1) of them, oldest first.
struct stream_place {
    std::uint64_t count = 0;
    std::array<vect, max_points - 1> tail{};
};

// The hits of every diagram, and, when asked for, how many shots hit each
// set of diagrams together (bit d for diagram d; the empty set is not
// counted): the diagrams' covariances follow from it exactly.
static_assert(max_diagrams <= 32, "a shot's set of hit diagrams is a 32-bit mask");
struct shot_tally {
    std::array<std::int64_t, max_diagrams> hits{};
    std::map<std::uint32_t, std::int64_t> masks;
    bool masks_incomplete = false;  // some shots were tallied without them

    void merge(const shot_tally& other) {
        masks_incomplete = masks_incomplete || other.masks_incomplete;
        for (std::size_t d = 0; d < hits.size(); ++d)
            hits[d] += other.hits[d];
        for (const auto& [m, count] : other.masks)
            masks[m] += count;
    }
};

class shot_units {
  public:
    using carry = stream_place;
    using tally = shot_tally;
    struct workspace {
        std::vector<vect> vects;
        std::vector<std::uint32_t> masks;
    };

    // Shots of order n (2 to max_order) from the generator as seeded; with
    // masks, the tallies count the sets of diagrams hit together.
    shot_units(int n, lcg seeded, std::int64_t shots, bool masks = false);

    workspace make_workspace() const;
    carry draw(workspace& w, std::uint64_t k) const;
    // What draw gives for unit k, its vects unmade but the tail's: a small
    // part of draw's cost, for the count pass of a job's rounds.
    carry count(std::uint64_t k) const;
    carry combine(const carry& earlier, const carry& later) const;
    // A unit's shots take well under a millisecond: it never gives up.
    bool evaluate(workspace& w, std::uint64_t k, const carry& before, const carry& through,
                  tally& t, const run::unit_stop& stop) const;
    std::int64_t samples_through(const carry& c) const;
    std::int64_t samples() const { return shots_; }

    // A position as bytes, and back; false for bytes of no such position.
    void save(const run::position<shot_units>& p, std::vector<std::uint8_t>& out) const;
    bool load(const std::uint8_t* at, const std::uint8_t* end, run::position<shot_units>& p) const;
    // A carry or a tally alone as bytes, and back, advancing `at`: a share of
    // a run travels between the ranks of a job as these.
    void save_carry(const carry& c, std::vector<std::uint8_t>& out) const;
    bool load_carry(const std::uint8_t*& at, const std::uint8_t* end, carry& c) const;
    void save_tally(const tally& t, std::vector<std::uint8_t>& out) const;
    bool load_tally(const std::uint8_t*& at, const std::uint8_t* end, tally& t) const;
    // The printed error of B_n over the shots of a position, relative to B_n.
    double relative_error(const run::position<shot_units>& p) const;
    // B_n / b2^(n−1) over those shots, with its bar over three.
    run::running_estimate estimate(const run::position<shot_units>& p) const;

    const compiled_order& diagrams() const { return order_; }
    bool counts_masks() const { return masks_; }

  private:
    bool possible(const run::position<shot_units>& p) const;

    int n_;
    std::uint64_t P_;  // vects a shot takes: n − 1, or 0 for order 2
    lcg start_;
    std::int64_t shots_;
    bool masks_;
    shots_fn evaluate_shots_;
    compiled_order order_;
};

}  // namespace quorbel::direct
