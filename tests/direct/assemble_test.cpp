// B_n and its error from the integrals: order 2 exactly, and the weights of
// the sum for order 4.
#include "direct/assemble.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "support/unit_hits.hpp"

namespace quorbel::direct {
namespace {

float silent_Bn(std::int16_t n, std::int32_t seed, std::int64_t shots, float& err) {
    const coefficient b = assemble(compile_order(n), unit_hits(n, seed, shots, 2).data(), shots);
    err = b.error;
    return b.value;
}

TEST(Assemble, OrderTwoIsExact) {
    for (const std::int64_t shots : {100ll, 12345ll, 3000000000ll}) {
        float err = -1.0f;
        EXPECT_EQ(silent_Bn(2, 1, shots, err), 2.0943952f) << shots;
        EXPECT_EQ(err, 0.0f) << shots;
    }
}

// With seed 1 and 100 shots the two order-4 integrals are −5.8797088 and
// −11.759418; B4 = 3/24 (3·I0 − 2·I1) and the errors add with |c|.
TEST(Assemble, OrderFourWeights) {
    float err = 0.0f;
    const float B = silent_Bn(4, 1, 100, err);
    const long double I0 = -5.8797088f;
    const long double I1 = -11.759418f;
    EXPECT_NEAR(B, static_cast<double>((3.0L * I0 - 2.0L * I1) * 3.0L / 24.0L), 1e-6);
    const auto e = [](long double V, long double I) {
        return static_cast<float>(3.0L * std::sqrt(std::fabs((V - I) * I / 100.0L)));
    };
    const long double e0 = e(587.9709f, I0);
    const long double e1 = e(73.49636f, I1);
    EXPECT_NEAR(err, static_cast<double>((3.0L * e0 + 2.0L * e1) * 3.0L / 24.0L), 1e-5);
}

TEST(Assemble, SignedIntegrals) {
    const float volume = 17.545963f;
    EXPECT_EQ(signed_integral(volume, 42, 3, 100), 7.3693047f);
    EXPECT_EQ(signed_integral(587.9709f, 1, 4, 100), -5.8797088f);
    EXPECT_EQ(signed_integral(73.49636f, 16, 6, 100), -11.759418f);
    // No hits give +0 for either parity.
    EXPECT_FALSE(std::signbit(signed_integral(volume, 0, 4, 100)));
    EXPECT_FALSE(std::signbit(signed_integral(volume, 0, 3, 100)));
    // Counts beyond 2^31 are exact.
    EXPECT_EQ(signed_integral(4.1887903f, 3000000000, 1, 3000000000), 4.1887903f);
}

}  // namespace
}  // namespace quorbel::direct
