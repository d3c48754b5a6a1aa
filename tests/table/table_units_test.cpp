// A table's saved state loads all or nothing: a checkpoint refused half-way
// leaves the position and the entries' stops as they were.
#include "table/table_units.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "run/context.hpp"
#include "run/unit_stop.hpp"

namespace quorbel::table {
namespace {

// Two entries that stop after 16 units each: the first at its target, the
// second at its last configuration.
std::vector<entry> two_entries() {
    return {{3, 3, 11, 64 * 1024, 1e9}, {3, 2, 12, 16 * 1024, 0.0}};
}

// A stop that is never asked for.
struct no_stop {
    run::context ctx;
    std::atomic<bool> aborted{false};
    run::unit_stop stop{ctx, aborted};
};

// The table's first `units` units, merged in order.
run::position<table_units> run_units(const table_units& t, std::uint64_t units) {
    run::position<table_units> p;
    table_units::workspace w = t.make_workspace();
    const no_stop never;
    for (std::uint64_t k = 0; k < units; ++k) {
        table_tally one;
        t.evaluate(w, k, {k}, {k + 1}, one, never.stop);
        p.total.merge(one);
    }
    p.units = units;
    p.through.units = units;
    return p;
}

// The configurations that unit k of the table adds.
std::uint64_t configurations_of_unit(const table_units& t, std::uint64_t k) {
    table_units::workspace w = t.make_workspace();
    table_tally one;
    const no_stop never;
    t.evaluate(w, k, {k}, {k + 1}, one, never.stop);
    return one.one.configurations;
}

TEST(TableUnits, AStateRefusedHalfWayChangesNothing) {
    const table_units done(two_entries());
    const run::position<table_units> whole = run_units(done, 32);
    ASSERT_EQ(whole.total.entries.size(), 2u);
    ASSERT_TRUE(whole.total.entries[0].stopped);
    ASSERT_TRUE(whole.total.entries[1].stopped);
    std::vector<std::uint8_t> bytes;
    done.save(whole, bytes);

    const table_units fresh(two_entries());
    {
        run::position<table_units> p;
        p.units = 32;
        ASSERT_TRUE(fresh.load(bytes.data(), bytes.data() + bytes.size(), p));
        EXPECT_EQ(p.through.units, 32u);
        EXPECT_EQ(p.total.entries.size(), 2u);
    }

    // A byte past the end is found only once every entry is read.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    const table_units refused(two_entries());
    run::position<table_units> p;
    p.units = 32;
    p.through.units = 7;
    EXPECT_FALSE(refused.load(longer.data(), longer.data() + longer.size(), p));
    EXPECT_EQ(p.through.units, 7u);
    EXPECT_TRUE(p.total.entries.empty());
    EXPECT_EQ(p.total.table, nullptr);
    // The first entry, never loaded, still runs its 17th unit.
    EXPECT_GT(configurations_of_unit(refused, 32), 0u);
    EXPECT_EQ(configurations_of_unit(fresh, 32), 0u);
}

}  // namespace
}  // namespace quorbel::table
