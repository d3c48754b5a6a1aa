// The direct method's hit counts from its units on the runner, silently: what
// the program computes before it assembles B_n.
#pragma once

#include <cstdint>
#include <vector>

#include "direct/shot_units.hpp"
#include "run/runner.hpp"

namespace quorbel::direct {

inline std::vector<std::int64_t> unit_hits(int n, std::int32_t seed, std::int64_t shots,
                                           int threads) {
    run::context ctx;
    ctx.verbose = false;
    const shot_units units(n, lcg_seeded(static_cast<std::uint32_t>(seed)), shots);
    run::unit_runner<shot_units> runner(units, ctx, threads, {});
    runner.run();
    const auto& hits = runner.reached().total.hits;
    return {hits.begin(), hits.begin() + ndiagrams[n]};
}

}  // namespace quorbel::direct
