// The direct method's units on the runner: the known hit counts, and the
// same hits as the plain reference loop for every order, shot count and
// thread count; the carry that places a unit; progress and stop.
#include "direct/shot_units.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "direct/diagrams.hpp"
#include "run/runner.hpp"
#include "support/reference_loop.hpp"
#include "support/unit_hits.hpp"

namespace quorbel::direct {
namespace {

// Runs shot_units through the runner and holds its hits, progress text and outcome to fixed
// expectations. run_units and reference_hits start from the same seed, so equal shot counts must
// give equal vectors, one count per diagram, whatever the number of threads. The carry is tested
// apart from any run, by combining hand-made stream_place values. The context a caller passes in
// decides where progress goes and whether the run is asked to stop.
struct unit_run {
    run::run_outcome outcome;
    std::vector<std::int64_t> hits;
};

unit_run run_units(int n, std::int32_t seed, std::int64_t shots, int threads, run::context& ctx) {
    const shot_units units(n, lcg_seeded(static_cast<std::uint32_t>(seed)), shots);
    run::unit_runner<shot_units> runner(units, ctx, threads, {});
    const run::run_outcome outcome = runner.run();
    // Only the first ndiagrams[n] counts belong to this order; they are copied out before the
    // local runner is destroyed.
    const auto& hits = runner.reached().total.hits;
    return {outcome, std::vector<std::int64_t>(hits.begin(), hits.begin() + ndiagrams[n])};
}

std::vector<std::int64_t> reference_hits(int n, std::int32_t seed, std::int64_t shots,
                                         bool memo = true) {
    // Each call seeds its own generator, so runs with and without the memo start from the same
    // state.
    lcg g = lcg_seeded(static_cast<std::uint32_t>(seed));
    return reference::count_hits(compile_order(static_cast<std::int16_t>(n)), shots, g, memo);
}

TEST(ShotUnits, KnownHitCounts) {
    std::vector<std::int64_t> order6(23, 0);
    order6[0] = 45;
    order6[1] = 1;
    const struct {
        int n;
        std::int32_t seed;
        std::int64_t shots;
        std::vector<std::int64_t> hits;
    } cases[] = {
        {2, 1, 100, {100}},
        {3, 1, 1, {0}},  // the first two draws are more than a diameter apart
        {3, 1, 100, {42}},
        {4, 1, 100, {1, 16}},
        {4, 1, 10000, {18, 1587}},
        {5, 12345, 10000, {427, 9, 2, 0, 0}},
        {6, 7, 5000, order6},
    };
    for (const auto& c : cases) {
        const std::string what = "order " + std::to_string(c.n) + " seed " +
                                 std::to_string(c.seed) + " shots " + std::to_string(c.shots);
        // Both paths are held to the fixed numbers, not just to each other, so an error they share
        // still shows.
        EXPECT_EQ(reference_hits(c.n, c.seed, c.shots), c.hits) << what << " reference";
        EXPECT_EQ(unit_hits(c.n, c.seed, c.shots, 3), c.hits) << what << " units";
    }
}

// The memo saves arithmetic only; the units, on any number of threads, take
// every shot's vects from where the lazy draws of the plain loop put them.
TEST(ShotUnits, MatchTheReferenceLoop) {
    const struct {
        int n;
        std::int32_t seed;
        std::int64_t shots;
    } cases[] = {
        {2, 5, 1000},   {3, 1, 1},    {3, 2, 99},        {3, 3, 12347}, {4, 4, 150},
        {4, 5, 20011},  {5, -2, 101}, {5, 12345, 30000}, {6, 7, 1},     {6, -1, 7919},
        {6, 99, 40000}, {6, 3, 1716}, {6, 3, 1717},      {5, 8, 2145},  {3, 9, 4289},
    };
    for (const auto& c : cases) {
        const std::string what = "order " + std::to_string(c.n) + " seed " +
                                 std::to_string(c.seed) + " shots " + std::to_string(c.shots);
        const std::vector<std::int64_t> expected = reference_hits(c.n, c.seed, c.shots);
        EXPECT_EQ(reference_hits(c.n, c.seed, c.shots, false), expected) << what << " no memo";
        // The list includes more threads than shots: the one-shot cases also run on 7 threads.
        for (const int threads : {1, 2, 3, 7})
            EXPECT_EQ(unit_hits(c.n, c.seed, c.shots, threads), expected)
                << what << " threads " << threads;
    }
}

// Units far shorter than a shot: a carry holds the last P − 1 vects of all
// the units before it, whichever way the combination is bracketed.
TEST(ShotUnits, CarryKeepsTheLastVects) {
    const shot_units units(6, lcg_seeded(1), 100);
    // Each vect's x is its index in the stream, so a misplaced one shows by number. With first 6
    // and count 7 the unit holds vects 6 to 12 and its tail is 9, 10, 11, 12. A unit shorter than
    // 4 fills the tail from slot 0.
    const auto unit_of = [](std::uint64_t first, std::uint64_t count) {
        stream_place c;
        c.count = count;
        const std::uint64_t keep = std::min<std::uint64_t>(count, 4);
        for (std::uint64_t i = 0; i < keep; ++i)
            c.tail[i] = vect{static_cast<std::int32_t>(first + count - keep + i), 0, 0};
        return c;
    };
    // Empty units and units shorter than the tail force a carry to gather vects from several
    // units. The counts add up to 20, so the final tail is 16 to 19.
    const std::uint64_t counts[] = {0, 1, 3, 0, 2, 7, 1, 0, 4, 2};
    // Starting at 1 and stopping before the last index leaves at least one unit on each side of
    // the split.
    for (std::size_t split = 1; split < std::size(counts); ++split) {
        std::uint64_t first = 0;
        stream_place left = unit_of(0, 0);
        stream_place right = unit_of(0, 0);
        bool right_empty = true;
        stream_place all = unit_of(0, 0);
        for (std::size_t u = 0; u < std::size(counts); ++u) {
            const stream_place one = unit_of(first, counts[u]);
            all = units.combine(all, one);
            if (u < split) {
                left = units.combine(left, one);
            } else {
                // The right side starts from its first unit itself, not from an empty carry, so
                // the join below tests a true regrouping of the same units.
                right = right_empty ? one : units.combine(right, one);
                right_empty = false;
            }
            first += counts[u];
        }
        const stream_place joined = units.combine(left, right);
        const stream_place expected = unit_of(0, first);
        ASSERT_EQ(joined.count, expected.count);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(joined.tail[i].x, expected.tail[i].x) << "split " << split << " at " << i;
            EXPECT_EQ(all.tail[i].x, expected.tail[i].x) << "in order, at " << i;
        }
    }
}

// A count of 3 gives 0, 1 and 2, each followed by "% " and a carriage return. The number is not
// capped at 100: 150 lines end at 149.
std::string progress_lines(std::int64_t count) {
    std::string text;
    for (std::int64_t i = 0; i < count; ++i)
        text += std::to_string(i) + "% \r";
    return text;
}

std::string progress_of(int n, std::int64_t shots, int threads, bool verbose) {
    std::FILE* f = std::tmpfile();
    run::context ctx;
    ctx.out = f;
    ctx.verbose = verbose;
    run_units(n, 3, shots, threads, ctx);
    // The stream was just written, so it must be repositioned before it can be read.
    std::rewind(f);
    std::string text;
    // ch is an int so that EOF stays distinct from every byte value.
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text += static_cast<char>(ch);
    std::fclose(f);
    return text;
}

TEST(ShotUnits, ProgressLines) {
    const struct {
        int n;
        std::int64_t shots;
        std::int64_t lines;
    } cases[] = {{3, 100, 100}, {4, 150, 150},   {2, 150, 150},
                 {5, 99, 99},   {6, 20000, 100}, {3, 1, 1}};
    for (const auto& c : cases) {
        // The text must match exactly, so several threads may not reorder, repeat or drop a line.
        for (const int threads : {1, 3}) {
            EXPECT_EQ(progress_of(c.n, c.shots, threads, true), progress_lines(c.lines))
                << "order " << c.n << " shots " << c.shots << " threads " << threads;
        }
    }
    EXPECT_EQ(progress_of(4, 1000, 2, false), "");
}

TEST(ShotUnits, StopRequestEndsTheRun) {
    // The request is already set when each run starts, and the context keeps only its address, so
    // it must outlive the runs.
    const std::atomic<int> stop{15};
    for (const int n : {3, 6}) {
        run::context ctx;
        ctx.verbose = false;
        ctx.stop = &stop;
        // 2^40 shots are far too many to finish here, so the run can only end promptly by
        // honouring the request.
        EXPECT_EQ(run_units(n, 1, std::int64_t{1} << 40, 3, ctx).outcome, run::run_outcome::stopped)
            << "order " << n;
    }
}

}  // namespace
}  // namespace quorbel::direct
