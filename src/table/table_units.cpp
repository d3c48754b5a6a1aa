// The table's units, its entries' stops, its saved form.
#include "table/table_units.hpp"

#include <bit>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>

#include "run/bytes.hpp"
#include "run/drive.hpp"

namespace quorbel::table {

namespace {

mayer::settings settings_of(const entry& e) {
    mayer::settings s;
    s.order = e.order;
    s.dimension = e.dimension;
    s.seed = static_cast<std::uint32_t>(e.seed);
    return s;
}

// Rounds up, so a last, partly filled unit counts: one configuration more than two full units
// takes three units, and 0 samples take none.
std::uint64_t units_for(std::int64_t samples) {
    const auto u = static_cast<std::uint64_t>(samples);
    return u / mayer::configurations_per_unit + (u % mayer::configurations_per_unit != 0 ? 1 : 0);
}

std::int64_t thread_cpu_nanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

void table_tally::merge(const table_tally& unit) {
    if (unit.entry < 0 || unit.table == nullptr) return;
    table = unit.table;
    // The total starts without entries and gets a state for each at the first unit merged; a total
    // restored by load already has them.
    if (entries.empty()) entries.resize(table->size());
    const auto e = static_cast<std::size_t>(unit.entry);
    entry_state& s = entries[e];
    if (s.stopped) return;  // a unit past the entry's end
    s.total.merge(unit.one);
    ++s.units;
    // Tested after the unit is counted. The count is also the index of the first unit to leave
    // empty: with units 0 to 15 merged, s.units is 16 and evaluate skips j = 16 onwards.
    if (table->stops(e, s)) {
        s.stopped = true;
        table->mark_stopped(e, s.units);
    }
}

// The arrays are sized from entries_, not from the parameter, which has been moved from. This
// relies on entries_ being declared before them, as members are initialised in declaration order.
table_units::table_units(std::vector<entry> entries, const std::atomic<int>* stop)
    : entries_(std::move(entries)),
      stopped_at_(new std::atomic<std::uint64_t>[entries_.size()]),
      cpu_nanoseconds_(new std::atomic<std::int64_t>[entries_.size()]) {
    samplers_.reserve(entries_.size());
    for (const entry& e : entries_) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) return;
        samplers_.emplace_back(settings_of(e));
    }
    // After the samplers, which the units refer to, are all in place.
    units_of_.reserve(entries_.size());
    std::uint64_t most = 0;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        units_of_.emplace_back(samplers_[e], entries_[e].samples);
        // Taken once per entry, so that evaluate gives every thread working on the entry the same
        // table.
        shared_of_.push_back(units_of_.back().make_workspace().shared);
        most = std::max(most, units_for(entries_[e].samples));
        stopped_at_[e].store(std::numeric_limits<std::uint64_t>::max());
        cpu_nanoseconds_[e].store(0);
    }
    // Every entry gets as many table units as the longest one. Entries needing 10 and 4 units make
    // 20; the shorter one stops after its fourth, and its other six are left empty or dropped by
    // merge.
    units_ = most * entries_.size();
    // A hundred "samples" a unit, where the count allows, so that the
    // progress line's percentages end at 99 for any number of units.
    scale_ = units_ <= static_cast<std::uint64_t>(INT64_MAX) / 100 ? 100 : 1;
    ready_ = true;
}

// With three entries, k = 7 is unit 2 of entry 1. The runner's carries are ignored, since they
// count table units; the entry's own are rebuilt from j as {j} and {j + 1}.
bool table_units::evaluate(workspace& w, std::uint64_t k, const carry&, const carry&, tally& t,
                           const run::unit_stop& stop) const {
    const std::uint64_t n = entries_.size();
    const std::uint64_t e = k % n;
    const std::uint64_t j = k / n;
    t.table = this;
    t.entry = static_cast<int>(e);
    // Relaxed order is enough: a thread that reads an old value only does work that merge then
    // drops.
    if (j >= stopped_at_[e].load(std::memory_order_relaxed)) return true;
    const std::int64_t t0 = thread_cpu_nanoseconds();
    const mayer::configuration_units& u = units_of_[e];
    w.shared = shared_of_[e];  // the entry's own table of graph facts, if any
    const bool whole = u.evaluate(w, j, {j}, {j + 1}, t.one, stop);
    // Several threads may be on units of the same entry at once, hence the atomic add. Time spent
    // on units that merge later drops is counted too.
    cpu_nanoseconds_[e].fetch_add(thread_cpu_nanoseconds() - t0, std::memory_order_relaxed);
    return whole;
}

std::int64_t table_units::samples_through(const carry& c) const {
    return static_cast<std::int64_t>(std::min(c.units, units_) * scale_);
}

run::shown_count table_units::shown_count(const run::position<table_units>& p) const {
    run::shown_count c;
    for (const entry_state& s : p.total.entries)
        c.done += static_cast<std::int64_t>(s.total.configurations);
    for (const entry& e : entries_) {
        if (e.target > 0.0) return {c.done, 0};
        c.asked += e.samples;
    }
    return c;
}

run::position<mayer::configuration_units> table_units::position_of(const entry_state& s) const {
    run::position<mayer::configuration_units> p;
    p.units = s.units;
    p.through.units = s.units;
    p.total = s.total;
    return p;
}

// As the single run stops: at its last configuration, or at its target,
// tested when its units are a multiple of the stride.
bool table_units::stops(std::size_t e, const entry_state& s) const {
    const mayer::configuration_units& u = units_of_[e];
    if (u.samples_through({s.units}) >= u.samples()) return true;
    // The relative error comes last, so it is worked out only for an entry with a target and at a
    // multiple of the stride. load depends on this giving the same answer for the same state.
    return entries_[e].target > 0.0 && s.units % run::target_stride == 0 &&
           u.relative_error(position_of(s)) <= entries_[e].target;
}

void table_units::mark_stopped(std::size_t e, std::uint64_t units) const {
    stopped_at_[e].store(units, std::memory_order_relaxed);
}

double table_units::cpu_seconds(std::size_t e) const {
    return static_cast<double>(cpu_nanoseconds_[e].load()) * 1e-9;
}

double table_units::relative_error(const run::position<table_units>& p) const {
    // Before the first merge the total has no entries; without this test the loop would find
    // nothing unstopped and return 0, as if the table had finished.
    if (p.total.entries.size() != entries_.size()) return std::numeric_limits<double>::infinity();
    for (const entry_state& s : p.total.entries) {
        if (!s.stopped) return std::numeric_limits<double>::infinity();
    }
    return 0.0;
}

void table_units::save(const run::position<table_units>& p, std::vector<std::uint8_t>& out) const {
    run::put_u32(out, static_cast<std::uint32_t>(entries_.size()));
    for (const entry& e : entries_) {
        run::put_i32(out, e.order);
        run::put_i32(out, e.dimension);
        run::put_i32(out, e.seed);
        run::put_i64(out, e.samples);
        // The bit pattern keeps the target exact, which load needs to find the entries equal.
        run::put_u64(out, std::bit_cast<std::uint64_t>(e.target));
    }
    run::put_u64(out, p.through.units);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        // A run saved before its first merge has no states yet; default ones keep the record's
        // layout the same.
        const entry_state s = e < p.total.entries.size() ? p.total.entries[e] : entry_state{};
        run::put_u64(out, s.units);
        run::put_u8(out, s.stopped ? 1 : 0);
        s.total.save(out, entries_[e].order, entries_[e].dimension);
    }
}

bool table_units::read_entries(const std::uint8_t*& at, const std::uint8_t* end,
                               std::vector<entry>& out) {
    run::byte_reader in({at, end});
    std::uint32_t count = 0;
    // An entry takes 28 bytes: check the count against the bytes before
    // allocating for it.
    if (!in.get_u32(count) || count == 0 || count > in.remaining() / 28) return false;
    out.assign(count, entry{});
    for (entry& e : out) {
        std::uint64_t bits = 0;
        if (!in.get_i32(e.order) || !in.get_i32(e.dimension) || !in.get_i32(e.seed) ||
            !in.get_i64(e.samples) || !in.get_u64(bits)) {
            return false;
        }
        e.target = std::bit_cast<double>(bits);
    }
    // Moved only on success, to the first byte after the entries, where load starts its second
    // reader.
    at += in.position();
    return true;
}

bool table_units::load(const std::uint8_t* at, const std::uint8_t* end,
                       run::position<table_units>& p) const {
    std::vector<entry> saved;
    if (!read_entries(at, end, saved) || saved != entries_) return false;
    run::byte_reader in({at, end});
    std::uint64_t units = 0;
    // p.units is an input here: the caller must have set it, and the saved count has to agree with
    // it.
    if (!in.get_u64(units) || units != p.units || units > units_) return false;
    const std::uint64_t n = entries_.size();
    // Read into a copy: a state refused half-way leaves p and the entries'
    // stops as they were.
    table_tally total;
    total.table = this;
    total.entries.resize(entries_.size());
    for (std::uint64_t e = 0; e < n; ++e) {
        entry_state& s = total.entries[e];
        std::uint8_t stopped = 0;
        if (!in.get_u64(s.units) || !in.get_u8(stopped) || stopped > 1) return false;
        s.stopped = stopped == 1;
        const std::uint8_t* rest = at + in.position();
        // An earlier estimator's tallies never continue in this one.
        if (mayer::tally::older_record(rest, end, entries_[e].order, entries_[e].dimension))
            throw run::checkpoint_refused("checkpoint is from an older version of this program");
        if (!mayer::tally::load(rest, end, s.total, entries_[e].order, entries_[e].dimension))
            return false;
        in.skip(static_cast<std::size_t>(rest - (at + in.position())));
        // The table's units k < units with k mod E = e are the entry's; it
        // merged them all unless it stopped, and then it stops there again.
        const std::uint64_t its = units / n + (e < units % n ? 1 : 0);
        // With 8 table units and 3 entries, entries 0 and 1 were given 3 units and entry 2 was
        // given 2. A stopped entry may hold fewer than its share, an unstopped one must hold
        // exactly its share.
        if (s.units > its || (!s.stopped && s.units != its)) return false;
        if (s.total.configurations !=
            static_cast<std::uint64_t>(units_of_[e].samples_through({s.units}))) {
            return false;
        }
        // The stop rule is applied again to the loaded tally, so a record whose flag disagrees
        // with it is refused.
        if (s.stopped != stops(e, s)) return false;
    }
    if (in.remaining() != 0) return false;
    // Published only once the whole record is accepted, since evaluate would otherwise skip units
    // because of a refused state.
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        if (total.entries[e].stopped) mark_stopped(e, total.entries[e].units);
    }
    p.total = std::move(total);
    p.through.units = units;
    return true;
}

}  // namespace quorbel::table
