// Drawing a unit's stretch of the stream and evaluating the shots that end in
// it. Hit counts are integers, so their sum is the same for every split of
// the units over threads.
#include "direct/shot_units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "direct/assemble.hpp"
#include "direct/numeric.hpp"
#include "direct/stream.hpp"
#include "run/bytes.hpp"
#include "run/limits.hpp"

namespace quorbel::direct {

shot_units::shot_units(int n, lcg seeded, std::int64_t shots, bool masks)
    : n_(n),
      P_(n > 2 ? static_cast<std::uint64_t>(n - 1) : 0),
      start_(seeded),
      shots_(shots),
      masks_(masks),
      evaluate_shots_(n > 2 ? evaluator_for(n, masks) : nullptr),
      order_(compile_order(static_cast<std::int16_t>(n))) {}

shot_units::workspace shot_units::make_workspace() const {
    workspace w;
    if (P_ > 0) w.vects.resize(attempts_per_unit);
    if (P_ > 0 && masks_) w.masks.resize(attempts_per_unit);
    return w;
}

shot_units::carry shot_units::draw(workspace& w, std::uint64_t k) const {
    carry c;
    if (P_ == 0) {
        c.count = static_cast<std::uint64_t>(shots_);
        return c;
    }
    lcg g = lcg_jump(start_, outputs_per_attempt * attempts_per_unit * k);
    c.count = draw_attempts(g, attempts_per_unit, w.vects.data());
    const std::uint64_t keep = std::min(c.count, P_ - 1);
    std::copy(w.vects.begin() + static_cast<std::ptrdiff_t>(c.count - keep),
              w.vects.begin() + static_cast<std::ptrdiff_t>(c.count), c.tail.begin());
    return c;
}

shot_units::carry shot_units::count(std::uint64_t k) const {
    carry c;
    if (P_ == 0) {
        c.count = static_cast<std::uint64_t>(shots_);
        return c;
    }
    const lcg g = lcg_jump(start_, outputs_per_attempt * attempts_per_unit * k);
    c.count = count_attempts(g, attempts_per_unit);
    const std::uint64_t keep = std::min(c.count, P_ - 1);
    // The tail is the last vects accepted: the unit's last few attempts
    // nearly always hold them, and the whole unit always does.
    std::array<vect, 64> last{};
    std::vector<vect> all;
    std::uint64_t from = attempts_per_unit - last.size();
    vect* drawn = last.data();
    for (;;) {
        lcg h = lcg_jump(g, outputs_per_attempt * from);
        const std::uint64_t m = draw_attempts(h, attempts_per_unit - from, drawn);
        if (m >= keep || from == 0) {
            std::copy(drawn + (m - keep), drawn + m, c.tail.begin());
            return c;
        }
        all.resize(attempts_per_unit);
        drawn = all.data();
        from = 0;
    }
}

shot_units::carry shot_units::combine(const carry& earlier, const carry& later) const {
    carry c;
    c.count = earlier.count + later.count;
    if (P_ == 0) return c;
    // The last P − 1 vects of the two tails laid end to end.
    const std::uint64_t keep = std::min(c.count, P_ - 1);
    const std::uint64_t from_later = std::min(later.count, keep);
    const std::uint64_t from_earlier = keep - from_later;
    const std::uint64_t earlier_tail = std::min(earlier.count, P_ - 1);
    std::copy_n(earlier.tail.begin() + static_cast<std::ptrdiff_t>(earlier_tail - from_earlier),
                from_earlier, c.tail.begin());
    std::copy_n(later.tail.begin() +
                    static_cast<std::ptrdiff_t>(std::min(later.count, P_ - 1) - from_later),
                from_later, c.tail.begin() + static_cast<std::ptrdiff_t>(from_earlier));
    return c;
}

std::int64_t shot_units::samples_through(const carry& c) const {
    const std::uint64_t shots = P_ == 0 ? c.count : c.count / P_;
    return static_cast<std::int64_t>(std::min(shots, static_cast<std::uint64_t>(shots_)));
}

bool shot_units::evaluate(workspace& w, std::uint64_t /*k*/, const carry& before,
                          const carry& through, tally& t, const run::unit_stop& /*stop*/) const {
    const auto first = static_cast<std::uint64_t>(samples_through(before));
    const auto end = static_cast<std::uint64_t>(samples_through(through));
    if (first >= end) return true;
    if (P_ == 0) {
        t.hits[0] += static_cast<std::int64_t>(end - first);
        if (masks_) t.masks[1] += static_cast<std::int64_t>(end - first);
        return true;
    }
    // A unit holds far fewer than 2^32 shots.
    std::uint32_t counts[padded_diagrams] = {};
    std::uint32_t* masks = masks_ ? w.masks.data() : nullptr;
    std::uint64_t s = first;
    if (s * P_ < before.count) {
        // The straddling shot: its first vects are the tail of the units before.
        vect shot[max_points];
        const std::uint64_t early = before.count - s * P_;
        const std::uint64_t tail = std::min(before.count, P_ - 1);
        std::copy_n(before.tail.begin() + static_cast<std::ptrdiff_t>(tail - early), early, shot);
        std::copy_n(w.vects.begin(), P_ - early, shot + early);
        evaluate_shots_(shot, 1, counts, masks);
        ++s;
    }
    if (s < end) {
        evaluate_shots_(w.vects.data() + (s * P_ - before.count), end - s, counts,
                        masks != nullptr ? masks + (s - first) : nullptr);
    }
    for (int d = 0; d < ndiagrams[n_]; ++d)
        t.hits[static_cast<std::size_t>(d)] += counts[d];
    if (masks != nullptr) {
        for (std::uint64_t i = 0; i < end - first; ++i) {
            if (masks[i] != 0) ++t.masks[masks[i]];
        }
    }
    return true;
}

// A position is its carry and then its tally; the sets of diagrams hit
// together are marked incomplete when this run does not count them.
void shot_units::save(const run::position<shot_units>& p, std::vector<std::uint8_t>& out) const {
    save_carry(p.through, out);
    if (masks_) {
        save_tally(p.total, out);
        return;
    }
    tally t;
    t.hits = p.total.hits;
    t.masks_incomplete = true;
    save_tally(t, out);
}

// A position is believed only when this program could have reached it: the
// carry must be the one its units draw (the count within what they can
// accept, the tail the last vects the last of them accepted), and the hits
// at most the shots, each diagram's hits the sum of its sets' counts.
bool shot_units::possible(const run::position<shot_units>& p) const {
    const stream_place& c = p.through;
    const std::uint64_t units = p.units;
    if (P_ == 0) {
        // Order 2: every shot a hit, in one unit.
        if (units > 1 || (units == 0 && c.count != 0)) return false;
    } else {
        // A unit accepts at most all of its attempts, and far more than a
        // quarter of them: the ball fills π/6 of the cube.
        if (units > run::max_units || c.count > units * attempts_per_unit ||
            c.count < units * (attempts_per_unit / 4)) {
            return false;
        }
        const std::uint64_t keep = std::min(c.count, P_ - 1);
        for (std::uint64_t i = 0; i < P_ - 1; ++i) {
            const vect& v = c.tail[i];
            if (i >= keep) {
                if (v.x != 0 || v.y != 0 || v.z != 0) return false;
            } else if (!in_unit_ball(modulus2(v))) {
                return false;
            }
        }
        if (units > 0) {
            // The tail ends with the last vects that unit units − 1 accepted.
            std::vector<vect> drawn(attempts_per_unit);
            lcg g = lcg_jump(start_, outputs_per_attempt * attempts_per_unit * (units - 1));
            const std::uint64_t m = draw_attempts(g, attempts_per_unit, drawn.data());
            for (std::uint64_t j = 1; j <= std::min(m, keep); ++j) {
                const vect& want = drawn[m - j];
                const vect& got = c.tail[keep - j];
                if (want.x != got.x || want.y != got.y || want.z != got.z) return false;
            }
        }
    }
    const std::int64_t shots = samples_through(c);
    const auto D = static_cast<std::size_t>(ndiagrams[n_]);
    std::array<std::int64_t, max_diagrams> in_sets{};
    std::int64_t all = 0;
    for (const auto& [m, count] : p.total.masks) {
        if (count > shots - all) return false;
        all += count;
        for (std::size_t d = 0; d < D; ++d)
            if (((m >> d) & 1u) != 0) in_sets[d] += count;
    }
    for (std::size_t d = 0; d < D; ++d) {
        const std::int64_t h = p.total.hits[d];
        if (h < 0 || h > shots || (P_ == 0 && h != shots)) return false;
        if (p.total.masks_incomplete ? in_sets[d] > h : in_sets[d] != h) return false;
    }
    return true;
}

bool shot_units::load(const std::uint8_t* at, const std::uint8_t* end,
                      run::position<shot_units>& p) const {
    run::position<shot_units> r;
    r.units = p.units;
    if (!load_carry(at, end, r.through) || !load_tally(at, end, r.total) || at != end ||
        !possible(r)) {
        return false;
    }
    // Sets of diagrams counted over only part of the run say nothing.
    if (!masks_) {
        r.total.masks.clear();
        r.total.masks_incomplete = false;
    }
    p = std::move(r);
    return true;
}

// The count and the P − 1 vects of the tail.
void shot_units::save_carry(const carry& c, std::vector<std::uint8_t>& out) const {
    run::put_u64(out, c.count);
    for (std::uint64_t i = 0; i + 1 < std::max<std::uint64_t>(P_, 1); ++i) {
        run::put_i32(out, c.tail[i].x);
        run::put_i32(out, c.tail[i].y);
        run::put_i32(out, c.tail[i].z);
    }
}

bool shot_units::load_carry(const std::uint8_t*& at, const std::uint8_t* end, carry& c) const {
    run::byte_reader in({at, end});
    carry r;
    in.get_u64(r.count);
    for (std::uint64_t i = 0; i + 1 < std::max<std::uint64_t>(P_, 1); ++i) {
        in.get_i32(r.tail[i].x);
        in.get_i32(r.tail[i].y);
        in.get_i32(r.tail[i].z);
    }
    if (!in.ok()) return false;
    at += in.position();
    c = r;
    return true;
}

// The hits of every diagram, whether the sets hit together are incomplete,
// and those sets as (mask, count) pairs.
void shot_units::save_tally(const tally& t, std::vector<std::uint8_t>& out) const {
    for (int d = 0; d < ndiagrams[n_]; ++d)
        run::put_i64(out, t.hits[static_cast<std::size_t>(d)]);
    run::put_u8(out, t.masks_incomplete ? 1 : 0);
    run::put_u64(out, t.masks.size());
    for (const auto& [m, count] : t.masks) {
        run::put_u32(out, m);
        run::put_i64(out, count);
    }
}

bool shot_units::load_tally(const std::uint8_t*& at, const std::uint8_t* end, tally& t) const {
    run::byte_reader in({at, end});
    tally r;
    for (int d = 0; d < ndiagrams[n_]; ++d)
        in.get_i64(r.hits[static_cast<std::size_t>(d)]);
    std::uint8_t incomplete = 0;
    std::uint64_t entries = 0;
    in.get_u8(incomplete);
    in.get_u64(entries);
    // Checked before any entry is stored: 12 bytes an entry, and at most one
    // a nonempty set of lanes (the diagrams, and the padding lanes beyond
    // them, which every shot hits).
    const std::uint64_t sets = (std::uint64_t{1} << padded_diagrams) - 1;
    if (!in.ok() || entries > in.remaining() / 12 || entries > sets) return false;
    std::uint32_t previous = 0;
    for (std::uint64_t i = 0; in.ok() && i < entries; ++i) {
        std::uint32_t m = 0;
        std::int64_t count = 0;
        in.get_u32(m);
        in.get_i64(count);
        // The sets in increasing order, each of the evaluator's lanes, each
        // hit at least once: as a tally saves them.
        if (m <= previous || m > sets || count < 1) return false;
        previous = m;
        r.masks.emplace_hint(r.masks.end(), m, count);
    }
    if (!in.ok() || incomplete > 1) return false;
    r.masks_incomplete = incomplete == 1;
    at += in.position();
    t = std::move(r);
    return true;
}

run::running_estimate shot_units::estimate(const run::position<shot_units>& p) const {
    run::running_estimate e;
    e.order = n_;
    const std::int64_t shots = samples_through(p.through);
    if (shots == 0) return e;
    const coefficient b = assemble(order_, p.total.hits.data(), shots);
    const long double to_b2 = int_pow(inverse_b2, n_ - 1);
    e.value = static_cast<double>(static_cast<long double>(b.value) * to_b2);
    e.error = static_cast<double>(static_cast<long double>(b.error) / 3.0L * to_b2);
    return e;
}

double shot_units::relative_error(const run::position<shot_units>& p) const {
    const std::int64_t shots = samples_through(p.through);
    if (shots == 0) return std::numeric_limits<double>::infinity();
    const coefficient b = assemble(order_, p.total.hits.data(), shots);
    if (b.value == 0.0f) return std::numeric_limits<double>::infinity();
    return std::fabs(static_cast<double>(b.error) / static_cast<double>(b.value));
}

}  // namespace quorbel::direct
