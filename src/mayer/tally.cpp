// 256-bit accumulation of squares and the little-endian checkpoint layout:
// the tag "MYT" and the estimator's revision, four counts (8 bytes each),
// the sum (16), the squares (32), then the order and the dimension of the
// run (i32 each), so that a tally moved under another run's header is
// refused. This is revision 8. The revision is bumped whenever the
// estimator or the layout changes: a tally of another estimator is refused,
// never continued with draws it was not made of, while an earlier revision
// whose estimator is this one's at an order and dimension loads there (see
// older_record; what each revision changed is in docs/tally-revisions.md).
// Written and read through run/bytes.hpp.
#include "mayer/tally.hpp"

#include <algorithm>
#include <cstddef>

#include "mayer/method.hpp"
#include "run/bytes.hpp"

namespace quorbel::mayer {

namespace {

constexpr std::uint8_t tag[4] = {'M', 'Y', 'T', '8'};
constexpr std::uint8_t first_named = '7';  // the first revision that names its run
constexpr std::uint8_t same_layout = '4';  // the earliest revision with these counts and sums
constexpr std::uint8_t first_revision = '1';
constexpr std::uint8_t control_graphs = '6';  // the first with control graphs in 3D
constexpr std::uint8_t wide_thetas = '8';     // the first with thetas in the wide mixture

// The largest fixed-point value a configuration contributes: values are
// clipped at ±2^60, and a run holds fewer than 2^62 configurations.
constexpr std::uint64_t most_configurations = std::uint64_t{1} << 62;

// Sums that values of at most 2^60 in size, in groups of at most 64, can
// give together, where only the b 2-connected configurations carry a
// value: |Σ v| within b·2^60; the squares of the groups' totals within
// b·64·2^120 (a total of m values is at most m·2^60 and m <= 64), and, by
// Cauchy-Schwarz over the groups holding a value, at least (Σ v)² / b (in
// doubles, with room for their rounding).
bool plausible_sums(const tally& r) {
    if (r.biconnected == 0) {
        return r.sum == 0 && r.sum_squares == std::array<std::uint64_t, 4>{};
    }
    const uwide size =
        r.sum < 0 ? static_cast<uwide>(0) - static_cast<uwide>(r.sum) : static_cast<uwide>(r.sum);
    if (size > (static_cast<uwide>(r.biconnected) << 60)) return false;
    // Σ T² <= b·2^126 = (b >> 2)·2^128 + ((b & 3) << 62)·2^64.
    if (r.sum_squares[3] != 0) return false;
    const std::uint64_t top = r.biconnected >> 2;
    const std::uint64_t middle = (r.biconnected & 3u) << 62;
    if (r.sum_squares[2] > top) return false;
    if (r.sum_squares[2] == top &&
        (r.sum_squares[1] > middle || (r.sum_squares[1] == middle && r.sum_squares[0] != 0)))
        return false;
    const double squares = static_cast<double>(r.sum_squares[2]) * 0x1p128 +
                           static_cast<double>(r.sum_squares[1]) * 0x1p64 +
                           static_cast<double>(r.sum_squares[0]);
    const double s = static_cast<double>(size);
    return s * s <= static_cast<double>(r.biconnected) * squares * (1.0 + 1e-9) + 1.0;
}

// Adds value * 2^(64 * limb) to the 256-bit number s.
void add_at(std::array<std::uint64_t, 4>& s, uwide value, std::size_t limb) {
    uwide carry = 0;
    for (std::size_t i = limb; i < 4; ++i) {
        const uwide part = i - limb < 2 ? (value >> (64 * (i - limb))) & ~std::uint64_t{0} : 0;
        const uwide t = static_cast<uwide>(s[i]) + part + carry;
        s[i] = static_cast<std::uint64_t>(t);
        carry = t >> 64;
        if (i - limb >= 1 && carry == 0) break;
    }
}

}  // namespace

void tally::add(wide v) {
    sum += v;
    const uwide m = v < 0 ? static_cast<uwide>(0) - static_cast<uwide>(v) : static_cast<uwide>(v);
    const uwide lo = static_cast<std::uint64_t>(m);
    const uwide hi = m >> 64;
    add_at(sum_squares, lo * lo, 0);
    add_at(sum_squares, lo * hi, 1);
    add_at(sum_squares, lo * hi, 1);
    add_at(sum_squares, hi * hi, 2);
}

void tally::merge(const tally& other) {
    configurations += other.configurations;
    biconnected += other.biconnected;
    nonzero += other.nonzero;
    clipped += other.clipped;
    sum += other.sum;
    uwide carry = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const uwide t = static_cast<uwide>(sum_squares[i]) + other.sum_squares[i] + carry;
        sum_squares[i] = static_cast<std::uint64_t>(t);
        carry = t >> 64;
    }
}

void tally::save(std::vector<std::uint8_t>& out, int order, int dimension) const {
    run::put_bytes(out, tag);
    run::put_u64(out, configurations);
    run::put_u64(out, biconnected);
    run::put_u64(out, nonzero);
    run::put_u64(out, clipped);
    run::put_u128(out, static_cast<uwide>(sum));
    for (const std::uint64_t limb : sum_squares)
        run::put_u64(out, limb);
    run::put_i32(out, order);
    run::put_i32(out, dimension);
}

bool tally::older_record(const std::uint8_t* p, const std::uint8_t* end, int order, int dimension) {
    if (end - p < 4) return false;
    if (p[0] != tag[0] || p[1] != tag[1] || p[2] != tag[2]) return false;
    // Before revision 8 the wide mixture drew no thetas.
    if (p[3] < wide_thetas && takes_wide_path(order, dimension) &&
        wide_draws_thetas(order, dimension))
        return true;
    // Revision 4 drew eight points in the plane from another mixture.
    if (p[3] == same_layout && order == 8 && dimension == 2) return true;
    // Revisions 4 and 5 had no control graphs at four to six points in 3D.
    if (p[3] >= same_layout && p[3] < control_graphs)
        return order >= 4 && order <= 6 && dimension == 3;
    // Revisions 1 to 3 are of other estimators everywhere.
    return p[3] >= first_revision && p[3] < same_layout;
}

bool tally::load(const std::uint8_t*& p, const std::uint8_t* end, tally& t, int order,
                 int dimension) {
    run::byte_reader in({p, end});
    std::array<std::uint8_t, 4> seen{};
    in.get_bytes(seen);
    tally r;
    in.get_u64(r.configurations);
    in.get_u64(r.biconnected);
    in.get_u64(r.nonzero);
    in.get_u64(r.clipped);
    uwide u = 0;
    in.get_u128(u);
    r.sum = static_cast<wide>(u);
    for (std::uint64_t& limb : r.sum_squares)
        in.get_u64(limb);
    if (!in.ok() || !std::equal(seen.begin(), seen.begin() + 3, tag) || seen[3] < same_layout ||
        seen[3] > tag[3])
        return false;
    if (seen[3] >= first_named) {
        std::int32_t named_order = 0;
        std::int32_t named_dimension = 0;
        if (!in.get_i32(named_order) || !in.get_i32(named_dimension)) return false;
        if (named_order != order || named_dimension != dimension) return false;
    }
    // Counts and sums that cannot come from one run mark a damaged record.
    if (r.configurations > most_configurations) return false;
    if (r.biconnected > r.configurations || r.nonzero > r.biconnected) return false;
    if (r.clipped > r.biconnected) return false;
    if (!plausible_sums(r)) return false;
    t = r;
    p += in.position();
    return true;
}

}  // namespace quorbel::mayer
