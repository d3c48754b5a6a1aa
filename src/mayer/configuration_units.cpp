// Units of configurations, their saved form and their precision.
#include "mayer/configuration_units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "run/bytes.hpp"
#include "run/drive.hpp"

namespace quorbel::mayer {

// The range comes from the unit counts before and through this unit, so k is not needed. With 2500
// configurations the third unit (2 before, 3 through) covers 2048 to 2499, and a unit wholly past
// the end has an empty range and returns true with the tally untouched.
bool configuration_units::evaluate(workspace& w, std::uint64_t /*k*/, const carry& before,
                                   const carry& through, tally& t,
                                   const run::unit_stop& stop) const {
    const auto first = static_cast<std::uint64_t>(samples_through(before));
    const auto end = static_cast<std::uint64_t>(samples_through(through));
    return first >= end || sampler_.evaluate(first, end - first, t, w, &stop);
}

std::int64_t configuration_units::samples_through(const carry& c) const {
    // Unit counts stay far below 2^64 / U: a run holds fewer than 2^62 configurations.
    const std::uint64_t done = c.units * configurations_per_unit;
    // The cap shortens the last unit: 3 units of 1024 give 3072, cut to 2500 in a run of that
    // many.
    return static_cast<std::int64_t>(std::min(done, static_cast<std::uint64_t>(configurations_)));
}

// The units done, then the tally.
void configuration_units::save(const run::position<configuration_units>& p,
                               std::vector<std::uint8_t>& out) const {
    run::put_u64(out, p.through.units);
    // Order and dimension must be the same on loading, so load passes them from its own sampler
    // too.
    p.total.save(out, sampler_.config().order, sampler_.config().dimension);
}

bool configuration_units::load(const std::uint8_t* at, const std::uint8_t* end,
                               run::position<configuration_units>& p) const {
    run::byte_reader in({at, end});
    std::uint64_t units = 0;
    if (!in.get_u64(units) || units != p.units) return false;
    // The tally starts right after the unit count; tally::load moves this pointer on, so comparing
    // it with end afterwards rejects trailing bytes.
    const std::uint8_t* rest = at + in.position();
    // An earlier estimator's tallies never continue in this one.
    if (tally::older_record(rest, end, sampler_.config().order, sampler_.config().dimension))
        throw run::checkpoint_refused("checkpoint is from an older version of this program");
    tally t;
    if (!tally::load(rest, end, t, sampler_.config().order, sampler_.config().dimension) ||
        rest != end)
        return false;
    // The tally must hold exactly the configurations its unit count implies, the cap included.
    if (t.configurations != static_cast<std::uint64_t>(samples_through({units}))) return false;
    // p is written only after every check has passed, so a refused record leaves it unchanged.
    p.through.units = units;
    p.total = t;
    return true;
}

void configuration_units::save_carry(const carry& c, std::vector<std::uint8_t>& out) const {
    run::put_u64(out, c.units);
}

bool configuration_units::load_carry(const std::uint8_t*& at, const std::uint8_t* end,
                                     carry& c) const {
    run::byte_reader in({at, end});
    if (!in.get_u64(c.units)) return false;
    // The caller's pointer moves only on success, past the count just read.
    at += in.position();
    return true;
}

run::running_estimate configuration_units::estimate(
    const run::position<configuration_units>& p) const {
    const mayer::estimate e = finish(sampler_, p.total);
    return {sampler_.config().order, e.value, e.error};
}

double configuration_units::relative_error(const run::position<configuration_units>& p) const {
    const mayer::estimate e = finish(sampler_, p.total);
    // Infinity exceeds any finite target, and the test also avoids dividing by zero.
    if (e.value == 0.0 || e.groups < 2) return std::numeric_limits<double>::infinity();
    // Virial values can be negative, hence fabs: -0.5 with error 0.01 gives 0.06.
    return std::fabs(3.0 * e.error / e.value);
}

}  // namespace quorbel::mayer
