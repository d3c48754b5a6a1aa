// Drawing a unit's stretch of the stream and evaluating the shots that end in
// it. Hit counts are integers, so their sum is the same for every split of
// the units over threads.
#include "direct/shot_units.hpp"

#include <algorithm>

#include "direct/stream.hpp"

namespace quorbel::direct {

shot_units::shot_units(int n, lcg seeded, std::int64_t shots)
    : n_(n),
      P_(n > 2 ? static_cast<std::uint64_t>(n - 1) : 0),
      start_(seeded),
      shots_(shots),
      evaluate_shots_(n > 2 ? evaluator_for(n) : nullptr) {}

shot_units::workspace shot_units::make_workspace() const {
    workspace w;
    if (P_ > 0) w.vects.resize(attempts_per_unit);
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

void shot_units::evaluate(workspace& w, std::uint64_t /*k*/, const carry& before,
                          const carry& through, tally& t) const {
    const auto first = static_cast<std::uint64_t>(samples_through(before));
    const auto end = static_cast<std::uint64_t>(samples_through(through));
    if (first >= end) return;
    if (P_ == 0) {
        t.hits[0] += static_cast<std::int64_t>(end - first);
        return;
    }
    // A unit holds far fewer than 2^32 shots.
    std::uint32_t counts[padded_diagrams] = {};
    std::uint64_t s = first;
    if (s * P_ < before.count) {
        // The straddling shot: its first vects are the tail of the units before.
        vect shot[max_points];
        const std::uint64_t early = before.count - s * P_;
        const std::uint64_t tail = std::min(before.count, P_ - 1);
        std::copy_n(before.tail.begin() + static_cast<std::ptrdiff_t>(tail - early), early, shot);
        std::copy_n(w.vects.begin(), P_ - early, shot + early);
        evaluate_shots_(shot, 1, counts);
        ++s;
    }
    if (s < end) evaluate_shots_(w.vects.data() + (s * P_ - before.count), end - s, counts);
    for (int d = 0; d < ndiagrams[n_]; ++d)
        t.hits[static_cast<std::size_t>(d)] += counts[d];
}

}  // namespace quorbel::direct
