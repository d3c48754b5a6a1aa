// The shot loop: known hit counts, and the engine against the plain loop for
// every order, thread count and memo setting.
#include "integrate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "diagrams.hpp"
#include "random.hpp"
#include "shot.hpp"
#include "verbosity.hpp"

namespace quorbel {
namespace {

// Two runs are held equal only when both fields agree: the hits per diagram, and the generator
// state, which shows that they also drew the same amount of the stream.
struct run_result {
    std::vector<std::int64_t> hits;
    std::uint64_t state_after;
};

enum class loop { engine, plain };

// Compiles order n, seeds the process-wide generator and passes the same catalogue arrays to the
// loop asked for. Both vflag and the generator are global, so runs must not overlap; vflag is
// zeroed for the call to silence progress lines and then put back.
run_result run(std::int16_t n, std::int32_t seed, std::int64_t shots, loop which,
               engine_options opt = {}) {
    const compiled_order c = compile_order(n);
    std::vector<std::int64_t> hits(static_cast<std::size_t>(c.D));
    const int saved = vflag;
    vflag = 0;
    // The cast wraps a negative seed modulo 2^32, so -1 seeds with 4294967295.
    srand(static_cast<std::uint32_t>(seed));
    const bool done = which == loop::engine
                          ? count_hits(c.D, hits.data(), shots, c.P, c.lists.data(), c.nf.data(),
                                       c.bounds.data(), opt)
                          : count_hits_plain(c.D, hits.data(), shots, c.P, c.lists.data(),
                                             c.nf.data(), c.bounds.data(), opt);
    vflag = saved;
    // A false return means that the loop was stopped early, which would make its counts those of a
    // shorter run.
    EXPECT_TRUE(done);
    // The state has to be read here, since the next call to run() reseeds the generator.
    return {hits, process_generator().state};
}

// The hits hold one entry per diagram of the order, zeros included, because comparing vectors
// compares their lengths too.
struct known_hits {
    std::int16_t n;
    std::int32_t seed;
    std::int64_t shots;
    std::vector<std::int64_t> hits;
};

TEST(Integrate, KnownHitCounts) {
    // Order 6 has 23 diagrams, and in this run only the first two are hit.
    std::vector<std::int64_t> order6(23, 0);
    order6[0] = 45;
    order6[1] = 1;
    const known_hits cases[] = {
        {2, 1, 100, {100}},
        {3, 1, 100, {42}},
        {4, 1, 100, {1, 16}},
        {4, 1, 10000, {18, 1587}},
        {5, 12345, 10000, {427, 9, 2, 0, 0}},
        {6, 7, 5000, order6},
    };
    for (const known_hits& c : cases) {
        // Each loop is held to the fixed numbers, not just to the other, so an error common to
        // both would still show.
        for (const loop which : {loop::plain, loop::engine}) {
            EXPECT_EQ(run(c.n, c.seed, c.shots, which).hits, c.hits)
                << "order " << c.n << " seed " << c.seed << " shots " << c.shots
                << (which == loop::plain ? " plain" : " engine");
        }
    }
}

// The first shot of order 3 after seed 1 misses: its points are the first two
// draws, and their distance is above one diameter.
TEST(Integrate, FirstShotOfOrderThree) {
    // The braces make a vector of one element whose value is 0: one diagram, no hit.
    EXPECT_EQ(run(3, 1, 1, loop::plain).hits, std::vector<std::int64_t>{0});
    EXPECT_EQ(run(3, 1, 1, loop::engine).hits, std::vector<std::int64_t>{0});
}

// The memo saves arithmetic only: without it the same points are drawn and
// the same bonds hold. The engine, on any number of threads, draws the same
// stream and leaves the generator where the plain loop does.
TEST(Integrate, EngineMatchesPlainLoop) {
    struct run_case {
        std::int16_t n;
        std::int32_t seed;
        std::int64_t shots;
    };
    const run_case cases[] = {
        {2, 5, 1000}, {3, 1, 1},         {3, 2, 99}, {3, 3, 12347}, {4, 4, 150},    {4, 5, 20011},
        {5, -2, 101}, {5, 12345, 30000}, {6, 7, 1},  {6, -1, 7919}, {6, 99, 40000},
    };
    for (const run_case& c : cases) {
        engine_options no_memo;
        no_memo.memo = false;
        const run_result reference = run(c.n, c.seed, c.shots, loop::plain);
        const std::string what = "order " + std::to_string(c.n) + " seed " +
                                 std::to_string(c.seed) + " shots " + std::to_string(c.shots);
        const run_result plain_no_memo = run(c.n, c.seed, c.shots, loop::plain, no_memo);
        EXPECT_EQ(plain_no_memo.hits, reference.hits) << what << " plain, no memo";
        EXPECT_EQ(plain_no_memo.state_after, reference.state_after) << what;
        // Four thread counts with and without the memo give eight engine runs per case. The cases
        // of a single shot have fewer shots than threads.
        for (const int threads : {1, 2, 3, 7}) {
            for (const bool memo : {true, false}) {
                engine_options opt;
                opt.threads = threads;
                opt.memo = memo;
                const run_result r = run(c.n, c.seed, c.shots, loop::engine, opt);
                EXPECT_EQ(r.hits, reference.hits) << what << " threads " << threads;
                EXPECT_EQ(r.state_after, reference.state_after) << what << " threads " << threads;
            }
        }
    }
}

// Diagrams in another order make a plan that no catalogue order compiled: the
// engine then follows the tests shot by shot, and still counts what the plain
// loop counts.
TEST(Integrate, OtherPlansFollowTheTests) {
    for (const std::int16_t n : {std::int16_t{4}, std::int16_t{5}, std::int16_t{6}}) {
        compiled_order c = compile_order(n);
        // Diagram d must keep its own list, count and row of bounds. Bounds is one flat array of D
        // rows of P values, so reversing it whole would also reverse each row; the loop below
        // copies whole rows from last to first. With D = 2, row 1 comes first, then row 0.
        std::reverse(c.lists.begin(), c.lists.end());
        std::reverse(c.nf.begin(), c.nf.end());
        std::vector<std::int16_t> bounds;
        for (int d = c.D - 1; d >= 0; --d) {
            const auto* row = c.bounds.data() + d * c.P;
            bounds.insert(bounds.end(), row, row + c.P);
        }
        // Does the work of run() on the reversed arrays. The hits come out in reversed diagram
        // order too, so the reference has to be the plain loop on these same arrays. Returning a
        // pair lets one comparison cover both hits and generator state.
        const auto count = [&](loop which, int threads) {
            std::vector<std::int64_t> hits(static_cast<std::size_t>(c.D));
            engine_options opt;
            opt.threads = threads;
            vflag = 0;
            srand(31);
            which == loop::engine ? count_hits(c.D, hits.data(), 20011, c.P, c.lists.data(),
                                               c.nf.data(), bounds.data(), opt)
                                  : count_hits_plain(c.D, hits.data(), 20011, c.P, c.lists.data(),
                                                     c.nf.data(), bounds.data(), opt);
            vflag = 1;
            return std::make_pair(hits, process_generator().state);
        };
        const auto reference = count(loop::plain, 1);
        for (const int threads : {1, 3}) {
            EXPECT_EQ(count(loop::engine, threads), reference)
                << "order " << n << " reversed, threads " << threads;
        }
    }
}

TEST(Integrate, OrderTwoDrawsNothing) {
    const run_result r = run(2, 77, 1000, loop::engine);
    EXPECT_EQ(r.hits, std::vector<std::int64_t>{1000});
    // The state is still that of a fresh seed: a thousand shots, each a hit, took no draw.
    EXPECT_EQ(r.state_after, lcg_seeded(77).state);
}

// Every shot of orders 3 to 6 draws all its moving points: the first tested
// bonds of the diagrams together involve each of them.
TEST(Integrate, FirstTestsCoverEveryPoint) {
    for (std::int16_t n = 2; n <= 6; ++n) {
        const compiled_order c = compile_order(n);
        shot_plan plan;
        ASSERT_TRUE(build_shot_plan(plan, c.D, c.P, c.lists.data(), c.nf.data(), c.bounds.data()));
        EXPECT_TRUE(covers_all_points(plan)) << "order " << n;
        // From order 3 on, a shot draws n - 1 vects, so two at order 3 and five at order 6; order
        // 2 is the exception with none.
        EXPECT_EQ(plan.vects_per_shot, n == 2 ? 0 : n - 1) << "order " << n;
    }
}

// Order 6 tests 29 distinct keys; the five that hold a bound of 3 are diagram
// 22's alone.
TEST(Integrate, OrderSixKeys) {
    const compiled_order c = compile_order(6);
    shot_plan plan;
    ASSERT_TRUE(build_shot_plan(plan, c.D, c.P, c.lists.data(), c.nf.data(), c.bounds.data()));
    EXPECT_EQ(plan.keys, 29);
    int with_three = 0;
    for (int k = 0; k < plan.keys; ++k) {
        const bond_test& t = plan.tests[static_cast<std::size_t>(k)];
        // A key with 3 in both bounds still counts once.
        if (t.b_lo == 3 || t.b_hi == 3) ++with_three;
    }
    EXPECT_EQ(with_three, 5);
}

// The third argument sets the sign by its parity: 17.545963 * 42 / 100 stays positive for 3, while
// 73.49636 * 16 / 100 turns negative for 6. The comparisons are exact, so the rounding to float is
// checked as well.
TEST(Integrate, SignedIntegrals) {
    const float volume = 17.545963f;
    EXPECT_EQ(signed_integral(volume, 42, 3, 100), 7.3693047f);
    EXPECT_EQ(signed_integral(587.9709f, 1, 4, 100), -5.8797088f);
    EXPECT_EQ(signed_integral(73.49636f, 16, 6, 100), -11.759418f);
    // No hits give +0 for either parity.
    EXPECT_FALSE(std::signbit(signed_integral(volume, 0, 4, 100)));
    // Looking at the sign bit is necessary because -0 compares equal to +0, and an equality check
    // would let a negated zero pass.
    EXPECT_FALSE(std::signbit(signed_integral(volume, 0, 3, 100)));
    // Counts beyond 2^31 are exact.
    EXPECT_EQ(signed_integral(4.1887903f, 3000000000, 1, 3000000000), 4.1887903f);
}

// Returns the progress text that the engine writes to opt.out, caught in a temporary file. It
// leaves vflag alone, so the caller decides whether there is any text.
std::string progress_of(std::int16_t n, std::int64_t shots, int threads) {
    const compiled_order c = compile_order(n);
    std::vector<std::int64_t> hits(static_cast<std::size_t>(c.D));
    std::FILE* f = std::tmpfile();
    engine_options opt;
    opt.threads = threads;
    opt.out = f;
    srand(3);
    count_hits(c.D, hits.data(), shots, c.P, c.lists.data(), c.nf.data(), c.bounds.data(), opt);
    // A stream just written to must be repositioned before it is read.
    std::rewind(f);
    std::string text;
    // An int holds every byte value and EOF apart, which a char could not.
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text += static_cast<char>(ch);
    std::fclose(f);
    return text;
}

// Numbering starts at 0 and may pass 100: a count of 150 ends with "149% \r".
std::string progress_lines(std::int64_t count) {
    std::string text;
    for (std::int64_t i = 0; i < count; ++i)
        text += std::to_string(i) + "% \r";
    return text;
}

TEST(Integrate, ProgressLines) {
    struct progress_case {
        std::int16_t n;
        std::int64_t shots;
        std::int64_t lines;
    };
    // The expected counts fit one line every shots / 100 shots in whole numbers, and at least one
    // shot apart: 20000 gives steps of 200 and 100 lines, 150 gives steps of 1 and 150 lines, and
    // 99 gives 99.
    for (const progress_case& c :
         {progress_case{3, 100, 100}, progress_case{4, 150, 150}, progress_case{2, 150, 150},
          progress_case{5, 99, 99}, progress_case{6, 20000, 100}, progress_case{3, 1, 1}}) {
        for (const int threads : {1, 3}) {
            EXPECT_EQ(progress_of(c.n, c.shots, threads), progress_lines(c.lines))
                << "order " << c.n << " shots " << c.shots << " threads " << threads;
        }
    }
    vflag = 0;
    EXPECT_EQ(progress_of(4, 1000, 2), "");
    // Later tests share this global. The check above is an EXPECT, which does not leave the test
    // on failure, so this line is still reached.
    vflag = 1;
}

// The request is set before either loop starts, and 2^40 shots are far too many to finish in a
// test, so a prompt false return shows that the loops notice it.
TEST(Integrate, StopRequestEndsTheRun) {
    const compiled_order c = compile_order(6);
    std::vector<std::int64_t> hits(static_cast<std::size_t>(c.D));
    engine_options opt;
    opt.threads = 3;
    vflag = 0;
    stop_signal = 15;
    EXPECT_FALSE(count_hits(c.D, hits.data(), std::int64_t{1} << 40, c.P, c.lists.data(),
                            c.nf.data(), c.bounds.data(), opt));
    EXPECT_FALSE(count_hits_plain(c.D, hits.data(), std::int64_t{1} << 40, c.P, c.lists.data(),
                                  c.nf.data(), c.bounds.data(), opt));
    // Left set, the request would stop later runs in the same process as well.
    stop_signal = 0;
    vflag = 1;
}

}  // namespace
}  // namespace quorbel
