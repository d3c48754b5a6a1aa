// 256-bit accumulation of squares and the little-endian checkpoint layout,
// written and read through run/bytes.hpp:
// the tag "MYT1", four counts (8 bytes each), the sum (16), the squares (32).
#include "mayer/tally.hpp"

#include <algorithm>
#include <cstddef>

#include "run/bytes.hpp"

namespace quorbel::mayer {

namespace {

constexpr std::uint8_t tag[4] = {'M', 'Y', 'T', '1'};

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

void tally::save(std::vector<std::uint8_t>& out) const {
    run::put_bytes(out, tag);
    run::put_u64(out, configurations);
    run::put_u64(out, biconnected);
    run::put_u64(out, nonzero);
    run::put_u64(out, clipped);
    run::put_u128(out, static_cast<uwide>(sum));
    for (const std::uint64_t limb : sum_squares)
        run::put_u64(out, limb);
}

bool tally::load(const std::uint8_t*& p, const std::uint8_t* end, tally& t) {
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
    if (!in.ok() || !std::equal(seen.begin(), seen.end(), tag)) return false;
    // Counts that cannot come from one run mark a damaged record.
    if (r.biconnected > r.configurations || r.nonzero > r.biconnected) return false;
    if (r.clipped > r.nonzero) return false;
    t = r;
    p += in.position();
    return true;
}

}  // namespace quorbel::mayer
