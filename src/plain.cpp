// The plain shot loop: every tested bond draws its missing points through
// get_vectors, and a memo of 256 rows (one per bond code) with an entry per
// pair of bounds remembers each outcome, stamped with its shot index so that
// a new shot makes every entry stale at once.
#include <algorithm>
#include <vector>

#include "diagrams.hpp"
#include "geometry.hpp"
#include "integrate.hpp"
#include "progress.hpp"

namespace quorbel {

namespace {

struct memo_entry {
    std::int64_t stamp = -1;
    std::int16_t flag = 0;
};

// Bounds run from 1 to P ≤ 5, so 25 entries a row give every key its own.
constexpr int memo_columns = 25;

}  // namespace

bool count_hits_plain(std::int16_t D, std::int64_t* hits, std::int64_t N, std::int16_t P,
                      const std::uint16_t* const* lists, const std::int16_t* nf,
                      const std::int16_t* bounds, const engine_options& opt) {
    const int nbonds = P * (P + 1) / 2;
    std::fill(hits, hits + D, 0);
    std::vector<std::int16_t> first(static_cast<std::size_t>(D));
    for (int d = 0; d < D; ++d) {
        int i = 0;
        while (i < nf[d] && is_origin_bond(lists[d][i]))
            ++i;
        first[static_cast<std::size_t>(d)] = static_cast<std::int16_t>(i);
    }
    std::vector<memo_entry> memo(256 * memo_columns);
    std::vector<vect> table(static_cast<std::size_t>(P));
    progress_line progress(N, opt.out);

    for (std::int64_t s = 0; s < N; ++s) {
        if ((s & 0xFFF) == 0 &&
            (stop_signal.load(std::memory_order_relaxed) != 0 || progress.lost())) {
            return false;
        }
        std::uint32_t mask = 0;
        for (int d = 0; d < D; ++d) {
            const std::uint16_t* list = lists[d];
            const std::int16_t* row = bounds + d * P;
            // Outcome of one bond: 1 when the two spheres overlap.
            const auto overlaps = [&](std::uint16_t code) {
                const int lo = bond_lo(code);
                const int hi = bond_hi(code);
                memo_entry& e = memo[static_cast<std::size_t>(code * memo_columns +
                                                              (row[lo] - 1) * 5 + (row[hi] - 1))];
                if (opt.memo && e.stamp == s) return e.flag != 0;
                get_vectors(mask, code, table.data());
                wide_vect scratch;
                if (is_origin_bond(code)) {
                    vtimes(scratch, table[static_cast<std::size_t>(lo)], row[lo]);
                } else {
                    difference(scratch, table[static_cast<std::size_t>(lo)],
                               table[static_cast<std::size_t>(hi)], row[lo], row[hi]);
                }
                e.stamp = s;
                e.flag = in_unit_ball(modulus2(scratch)) ? 1 : 0;
                return e.flag != 0;
            };
            bool ok = true;
            int i = first[static_cast<std::size_t>(d)];
            for (; ok && i < nf[d]; ++i)
                ok = overlaps(list[i]);
            for (; ok && i < nbonds; ++i)
                ok = !overlaps(list[i]);
            if (ok) ++hits[d];
        }
        progress.advance(s + 1);
    }
    return true;
}

}  // namespace quorbel
