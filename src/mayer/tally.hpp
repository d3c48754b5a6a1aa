// The integer tallies of a run: counts, and fixed-point sums of the values
// and of the squares of each group's total, so that merging in any order
// gives the same bits.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorbel::mayer {

__extension__ typedef __int128 wide;
__extension__ typedef unsigned __int128 uwide;

// A sample value x (units of b2^(n-1)) is tallied as round(x * 2^fraction_bits).
inline constexpr int fraction_bits = 40;

struct tally {
    std::uint64_t configurations = 0;
    std::uint64_t biconnected = 0;               // overlap graph 2-connected
    std::uint64_t nonzero = 0;                   // S != 0
    std::uint64_t clipped = 0;                   // values beyond ±2^60, held at the bound
    wide sum = 0;                                // Σ v, two's complement
    std::array<std::uint64_t, 4> sum_squares{};  // Σ T² over groups, 256 bits, limb 0 lowest

    // Adds the fixed-point total T of one group of configurations.
    void add(wide v);
    void merge(const tally& other);  // exact, commutative, associative
    // The record of a run of that order and dimension, which it names.
    void save(std::vector<std::uint8_t>& out, int order, int dimension) const;
    // False for a short, foreign or impossible record (counts out of order or
    // beyond a run, sums that no values within the clipping bound give), or
    // one that names another order or dimension; a record of a revision
    // before 7 names none, and is taken to be of the run that reads it.
    static bool load(const std::uint8_t*& p, const std::uint8_t* end, tally& t, int order,
                     int dimension);
    // True when the record at p is a tally of an earlier estimator of this
    // order and dimension; an earlier revision whose estimator there is
    // this one loads as it is.
    static bool older_record(const std::uint8_t* p, const std::uint8_t* end, int order,
                             int dimension);

    friend bool operator==(const tally&, const tally&) = default;
};

// A value as tallied: round(value * 2^fraction_bits), held at ±2^60.
inline void to_fixed_point(double value, std::int64_t& units, bool& clipped) {
    constexpr double limit = 0x1p60;
    double y = value * 0x1p40;
    clipped = y > limit || y < -limit;
    if (clipped) y = y > 0.0 ? limit : -limit;
    units = static_cast<std::int64_t>(std::round(y));
}

// The size of a saved tally in bytes.
inline constexpr std::size_t saved_tally_size = 4 + 4 * 8 + 16 + 32 + 4 + 4;

}  // namespace quorbel::mayer
