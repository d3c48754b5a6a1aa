// The plain shot loop: every tested bond draws its missing points through
// get_vectors, and a memo of 256 rows (one per bond code) with an entry per
// pair of bounds remembers each outcome, stamped with its shot index so that
// a new shot makes every entry stale at once.
#include "support/reference_loop.hpp"

namespace quorbel::direct::reference {

namespace {

struct memo_entry {
    std::int64_t stamp = -1;
    std::int16_t flag = 0;
};

// Bounds run from 1 to P, so P² entries a row give every key its own.
constexpr int memo_columns = max_points * max_points;

}  // namespace

void spher_vector(vect& dest, lcg& g) {
    do {
        dest.x = lcg_next(g) - draw_offset;
        dest.y = lcg_next(g) - draw_offset;
        dest.z = lcg_next(g) - draw_offset;
    } while (!in_unit_ball(modulus2(dest)));
}

void get_vectors(std::uint32_t& mask, std::uint16_t code, vect* table, lcg& g) {
    const unsigned lo = code & 0x0Fu;
    const unsigned hi = static_cast<unsigned>(code >> 4);
    if ((mask & (1u << lo)) == 0) {
        spher_vector(table[lo], g);
        mask |= 1u << lo;
    }
    // An origin bond has hi = 0, so it also draws moving point 0 when missing.
    if ((mask & (1u << hi)) == 0) {
        spher_vector(table[hi], g);
        mask |= 1u << hi;
    }
}

bool overlaps(std::uint16_t code, const vect* table, const std::int16_t* row) {
    const int lo = bond_lo(code);
    const int hi = bond_hi(code);
    wide_vect scratch{};
    if (is_origin_bond(code)) {
        vtimes(scratch, table[lo], row[lo]);
    } else {
        difference(scratch, table[lo], table[hi], row[lo], row[hi]);
    }
    return in_unit_ball(modulus2(scratch));
}

bool diagram_holds(const compiled_order& c, int d, const vect* points) {
    const std::uint16_t* list = c.list(d);
    const int nf = c.nf[static_cast<std::size_t>(d)];
    for (int i = 0; i < c.P * (c.P + 1) / 2; ++i) {
        if (overlaps(list[i], points, c.bounds_of(d)) != (i < nf)) return false;
    }
    return true;
}

std::vector<std::int64_t> count_hits(const compiled_order& c, std::int64_t shots, lcg& g,
                                     bool memo) {
    const int P = c.P;
    const int nbonds = P * (P + 1) / 2;
    std::vector<std::int64_t> hits(static_cast<std::size_t>(c.D));
    std::vector<int> first(static_cast<std::size_t>(c.D));
    for (int d = 0; d < c.D; ++d) {
        int i = 0;
        while (i < c.nf[static_cast<std::size_t>(d)] && is_origin_bond(c.list(d)[i]))
            ++i;
        first[static_cast<std::size_t>(d)] = i;
    }
    std::vector<memo_entry> memo_table(256 * memo_columns);
    std::vector<vect> table(static_cast<std::size_t>(P));

    for (std::int64_t s = 0; s < shots; ++s) {
        std::uint32_t mask = 0;
        for (int d = 0; d < c.D; ++d) {
            const std::uint16_t* list = c.list(d);
            const std::int16_t* row = c.bounds_of(d);
            const auto test = [&](std::uint16_t code) {
                memo_entry& e = memo_table[static_cast<std::size_t>(
                    code * memo_columns + (row[bond_lo(code)] - 1) * max_points +
                    (row[bond_hi(code)] - 1))];
                if (memo && e.stamp == s) return e.flag != 0;
                get_vectors(mask, code, table.data(), g);
                e.stamp = s;
                e.flag = overlaps(code, table.data(), row) ? 1 : 0;
                return e.flag != 0;
            };
            const int nf = c.nf[static_cast<std::size_t>(d)];
            bool ok = true;
            int i = first[static_cast<std::size_t>(d)];
            for (; ok && i < nf; ++i)
                ok = test(list[i]);
            for (; ok && i < nbonds; ++i)
                ok = !test(list[i]);
            if (ok) ++hits[static_cast<std::size_t>(d)];
        }
    }
    return hits;
}

}  // namespace quorbel::direct::reference
