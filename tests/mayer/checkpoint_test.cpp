// The tree method's saved position: a tally of the earlier estimator is
// refused as older, never resumed into this one; impossible sums as corrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mayer/configuration_units.hpp"
#include "run/drive.hpp"

namespace quorbel::mayer {
namespace {

TEST(ConfigurationUnits, RefusesTheEarlierEstimatorAndImpossibleTallies) {
    const sampler s({6, 3, 4u});
    const configuration_units units(s, 100000);
    workspace w;
    run::position<configuration_units> p;
    p.units = 3;
    p.through.units = 3;
    s.evaluate(0, 3 * configurations_per_unit, p.total, w);
    std::vector<std::uint8_t> bytes;
    units.save(p, bytes);

    run::position<configuration_units> back;
    back.units = 3;
    ASSERT_TRUE(units.load(bytes.data(), bytes.data() + bytes.size(), back));
    EXPECT_EQ(back.total, p.total);

    // After the unit count, the tally's tag: "MYT1" and "MYT2" are older.
    for (const char revision : {'1', '2'}) {
        std::vector<std::uint8_t> older = bytes;
        older[8 + 3] = static_cast<std::uint8_t>(revision);
        back = {};
        back.units = 3;
        try {
            (void)units.load(older.data(), older.data() + older.size(), back);
            ADD_FAILURE() << "a tally of revision " << revision << " was resumed";
        } catch (const run::checkpoint_refused& e) {
            EXPECT_STREQ(e.what(), "checkpoint is from an older version of this program");
        }
    }

    // The squares cleared: below the square of the sum over the count, so
    // no values give these sums together.
    std::vector<std::uint8_t> forged = bytes;
    std::memset(forged.data() + 8 + 4 + 48, 0, 24);
    back = {};
    back.units = 3;
    EXPECT_FALSE(units.load(forged.data(), forged.data() + forged.size(), back));
}

}  // namespace
}  // namespace quorbel::mayer
