// The runner on the toy method, whose units hold irregular numbers of samples,
// none at all among them: every sample is counted once, in its own unit,
// whatever the thread count, from any starting position, and a run ends
// where its observer or its stop request says.
#include "run/runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "support/toy_method.hpp"

namespace quorbel::run {
namespace {

void expect_tally(const toy::tally& got, const toy::tally& want, const char* what, int threads) {
    EXPECT_EQ(got.count, want.count) << what << " threads " << threads;
    EXPECT_EQ(got.sum, want.sum) << what << " threads " << threads;
    EXPECT_EQ(got.squares, want.squares) << what << " threads " << threads;
    EXPECT_EQ(got.misplaced, 0u) << what << " threads " << threads;
}

TEST(Runner, EverySampleOnceOnAnyThreadCount) {
    for (const std::int64_t asked : {1, 2, 5, 999, 20000}) {
        for (const int threads : {1, 2, 3, 8, 17}) {
            const toy m{asked};
            context ctx;
            ctx.verbose = false;
            unit_runner<toy> runner(m, ctx, threads, {});
            ASSERT_EQ(runner.run(), run_outcome::finished);
            expect_tally(runner.reached().total, expected(0, static_cast<std::uint64_t>(asked)),
                         "whole run", threads);
            EXPECT_GE(runner.reached().through.samples, static_cast<std::uint64_t>(asked));
            EXPECT_LT(runner.reached().through.samples - toy::size(runner.reached().units - 1),
                      static_cast<std::uint64_t>(asked));
        }
    }
}

// A run that starts from a saved position adds only the units after it.
TEST(Runner, ContinuesFromAPosition) {
    const toy m{5000};
    for (const int threads : {1, 4}) {
        position<toy> start;
        start.units = 300;
        start.through = {toy::samples_before(300), 300};
        start.total = expected(0, toy::samples_before(300));
        context ctx;
        ctx.verbose = false;
        unit_runner<toy> runner(m, ctx, threads, start);
        ASSERT_EQ(runner.run(), run_outcome::finished);
        expect_tally(runner.reached().total, expected(0, 5000), "resumed", threads);
    }
}

// A run cut into bounded shares, each continuing from where the last one
// ended, adds up to the whole run.
TEST(Runner, SharesOfARunAddUp) {
    const toy m{7000};
    position<toy> p;
    std::uint64_t end = 0;
    for (const std::uint64_t share : {1u, 5u, 200u, 37u, 100000u}) {
        end += share;
        context ctx;
        ctx.verbose = false;
        unit_runner<toy> runner(m, ctx, 3, p, {}, end);
        ASSERT_EQ(runner.run(), run_outcome::finished);
        p = runner.reached();
        EXPECT_LE(p.units, end) << "share ending at " << end;
    }
    expect_tally(p.total, expected(0, 7000), "in shares", 3);
}

// The observer sees the prefix grow one unit at a time and may end the run.
TEST(Runner, ObserverEndsTheRunAtAUnit) {
    const toy m{1000000};
    for (const int threads : {1, 6}) {
        std::uint64_t seen = 0;
        bool in_order = true;
        context ctx;
        ctx.verbose = false;
        unit_runner<toy> runner(m, ctx, threads, {}, [&](const position<toy>& p) {
            in_order = in_order && p.units == seen + 1;
            seen = p.units;
            return p.units == 128;
        });
        ASSERT_EQ(runner.run(), run_outcome::finished);
        EXPECT_TRUE(in_order);
        EXPECT_EQ(runner.reached().units, 128u);
        expect_tally(runner.reached().total, expected(0, toy::samples_before(128)), "observed",
                     threads);
    }
}

// Slow work the observer asks for (saving a checkpoint) runs once the
// runner's lock is released: the other threads go on committing units
// meanwhile.
TEST(Runner, WorkAfterACommitLeavesTheOtherThreadsRunning) {
    const toy m{10000000};
    std::atomic<std::uint64_t> committed{0};
    std::atomic<bool> asked{false};
    bool others_went_on = false;
    context ctx;
    ctx.verbose = false;
    unit_runner<toy> runner(
        m, ctx, 4, {},
        [&](const position<toy>& p) {
            committed.store(p.units);
            if (p.units == 10) asked.store(true);
            return p.units == 5000;
        },
        unit_runner<toy>::none,
        [&] {
            if (!asked.exchange(false)) return;
            const std::uint64_t from = committed.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (committed.load() < from + 100 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            others_went_on = committed.load() >= from + 100;
        });
    ASSERT_EQ(runner.run(), run_outcome::finished);
    EXPECT_TRUE(others_went_on);
    EXPECT_EQ(runner.reached().units, 5000u);
}

TEST(Runner, StopRequestKeepsTheCompletedPrefix) {
    const std::atomic<int> stop{2};
    const toy m{1000000};
    context ctx;
    ctx.verbose = false;
    ctx.stop = &stop;
    unit_runner<toy> runner(m, ctx, 4, {});
    EXPECT_EQ(runner.run(), run_outcome::stopped);
    const std::uint64_t units = runner.reached().units;
    expect_tally(runner.reached().total, expected(0, toy::samples_before(units)), "stopped", 4);
}

// A stop raised inside a unit abandons it: the run keeps the prefix before
// it, exactly, and never the half-done unit.
TEST(Runner, StopInsideAUnitAbandonsIt) {
    for (const int threads : {1, 4}) {
        std::atomic<int> stop{0};
        toy m{1000000};
        m.raise_stop = &stop;
        m.stop_unit = 502;  // holds 2 samples
        context ctx;
        ctx.verbose = false;
        ctx.stop = &stop;
        unit_runner<toy> runner(m, ctx, threads, {});
        EXPECT_EQ(runner.run(), run_outcome::stopped);
        const std::uint64_t units = runner.reached().units;
        EXPECT_LE(units, 502u);
        if (threads == 1) {
            EXPECT_EQ(units, 502u);
        }
        expect_tally(runner.reached().total, expected(0, toy::samples_before(units)), "stopped",
                     threads);
    }
}

// A start beyond what the runner can count is an error, never a spin.
TEST(Runner, AStartBeyondItsCountIsRefused) {
    const toy m{1000000};
    context ctx;
    ctx.verbose = false;
    position<toy> start;
    start.units = std::uint64_t{1} << 62;
    start.through = {0, start.units};
    unit_runner<toy> runner(m, ctx, 4, start);
    EXPECT_THROW(runner.run(), too_many_units);
}

}  // namespace
}  // namespace quorbel::run
