// The ranks of a job driven in one process, threads acting as ranks: a job
// reaches the same position, tally and checkpoint as one process for any
// rank and thread counts, leaves a slow rank's units to the others, stops
// at the same unit for a target, stops where
// a rank's stop request finds it (in the count pass too), resumes from a
// checkpoint of any rank count, and ends every rank when one fails or sends
// a damaged message, naming that rank.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "run/bytes.hpp"
#include "run/checkpoint_file.hpp"
#include "run/drive_method.hpp"
#include "run/thread_ranks.hpp"
#include "support/temp_folder.hpp"
#include "support/toy_method.hpp"

namespace quorbel::run {
namespace {

// The toy method (support/toy_method.hpp), whose units here, once begun,
// always end: a rank's stop request is met between units.
toy ranked(std::int64_t asked) {
    toy m{asked};
    m.polls_stop = false;
    return m;
}

// The first unit, a multiple of 16 before the run's last, at which a target
// of 100 / samples_needed is met.
std::uint64_t target_unit(std::uint64_t samples_needed) {
    std::uint64_t u = 16;
    while (toy::samples_before(u) < samples_needed)
        u += 16;
    return u;
}

// What one rank's run came to.
struct rank_end {
    drive_result<toy> result;
    int stopped_by = 0;
    int failed_rank = -2;  // the rank named by rank_failed, or -2
    bool out_of_memory = false;
};

struct job_setup {
    std::vector<int> threads;        // per rank
    std::vector<toy> methods;        // per rank; the same run, perhaps failing
    std::vector<int> stop_at_start;  // per rank: a signal already asked for, or 0
    drive_options options;           // the run's, shared
    thread_job::tamper tamper;
};

std::vector<rank_end> run_job(job_setup s) {
    const auto R = static_cast<int>(s.threads.size());
    thread_job job(R, s.tamper);
    std::vector<rank_end> ends(static_cast<std::size_t>(R));
    std::vector<std::atomic<int>> stops(static_cast<std::size_t>(R));
    std::vector<std::thread> threads;
    for (int r = 0; r < R; ++r) {
        const auto u = static_cast<std::size_t>(r);
        stops[u] = s.stop_at_start.empty() ? 0 : s.stop_at_start[u];
        if (s.methods[u].stop_at_evaluate != nullptr) s.methods[u].stop_at_evaluate = &stops[u];
        threads.emplace_back([&, r, u] {
            thread_rank me(job, r);
            context ctx;
            ctx.verbose = false;
            ctx.stop = &stops[u];
            drive_options o = s.options;
            o.threads = s.threads[u];
            // Only rank 0 saves, as in a job.
            if (r != 0) o.checkpoint_path.clear();
            try {
                ends[u].result = drive(s.methods[u], ctx, o, in_job{me});
                ends[u].stopped_by = ctx.job_stop;
            } catch (const rank_failed& e) {
                ends[u].failed_rank = e.rank;
            } catch (const std::bad_alloc&) {
                ends[u].out_of_memory = true;
            }
            job.leave(r);
        });
    }
    for (std::thread& t : threads)
        t.join();
    return ends;
}

job_setup setup(const std::vector<int>& threads, const toy& m, const drive_options& o = {}) {
    job_setup s;
    s.threads = threads;
    s.methods.assign(threads.size(), m);
    s.options = o;
    return s;
}

class RankDriver : public quorbel::testing::TempFolderTest {
  protected:
    RankDriver() : TempFolderTest("quorbel_rank_driver") {}

    static checkpoint read(const std::string& p) {
        checkpoint c;
        EXPECT_EQ(read_checkpoint(p, c).problem, checkpoint_problem::none) << p;
        return c;
    }
    static drive_options saving(const std::string& p) {
        drive_options o;
        o.checkpoint_path = p;
        o.identity.method = "toy";
        // As many as any run here asks for: a header the file checks accept.
        o.identity.samples_asked = 1000000;
        return o;
    }
};

const std::vector<std::vector<int>> rank_threads = {{1},       {3},          {1, 1},         {2, 5},
                                                    {4, 1, 2}, {1, 3, 1, 2}, {2, 2, 2, 2, 2}};

// Every rank ends at the process's own position, with every sample once in
// its place, and rank 0's last checkpoint is the process's, byte for byte.
TEST_F(RankDriver, AJobEndsWhereOneProcessEnds) {
    for (const std::int64_t asked : {1, 2, 999, 30000}) {
        const toy m = ranked(asked);
        const std::string alone_file = path("alone");
        context ctx;
        ctx.verbose = false;
        drive_options o = saving(alone_file);
        o.threads = 3;
        const drive_result<toy> one = drive(m, ctx, o, alone{});
        ASSERT_EQ(one.outcome, run_outcome::finished);
        EXPECT_EQ(one.reached.total, expected(0, static_cast<std::uint64_t>(asked)));
        for (const std::vector<int>& threads : rank_threads) {
            const std::string job_file = path("job");
            const std::vector<rank_end> ends = run_job(setup(threads, m, saving(job_file)));
            for (std::size_t r = 0; r < ends.size(); ++r) {
                SCOPED_TRACE(::testing::Message()
                             << asked << " samples, rank " << r << " of " << ends.size());
                ASSERT_EQ(ends[r].failed_rank, -2);
                EXPECT_EQ(ends[r].result.outcome, run_outcome::finished);
                EXPECT_EQ(ends[r].result.reached.units, one.reached.units);
                EXPECT_EQ(ends[r].result.reached.through, one.reached.through);
                EXPECT_EQ(ends[r].result.reached.total, one.reached.total);
            }
            EXPECT_EQ(read(job_file), read(alone_file)) << asked << " samples";
        }
    }
}

// A target stops the job at the first 16th unit that meets it, whatever the
// ranks' block sizes, the same unit as one process, and saves it there.
TEST_F(RankDriver, ATargetStopsAtTheSameUnitOnEveryRankCount) {
    for (const std::uint64_t needed : {5u, 200u, 1900u, 7000u}) {
        const std::uint64_t unit = target_unit(needed);
        const toy m = ranked(1000000);
        const std::vector<std::vector<int>> splits = {
            {1}, {1, 1}, {4, 4}, {2, 1, 4}, {1, 1, 1, 1, 1}};
        for (const std::vector<int>& threads : splits) {
            SCOPED_TRACE(::testing::Message()
                         << needed << " samples needed, " << threads.size() << " ranks");
            const std::string file = path("target");
            drive_options o = saving(file);
            o.target = 100.0 / static_cast<double>(needed);
            const std::vector<rank_end> ends = run_job(setup(threads, m, o));
            for (const rank_end& e : ends) {
                ASSERT_EQ(e.failed_rank, -2);
                EXPECT_EQ(e.result.outcome, run_outcome::finished);
                EXPECT_EQ(e.result.reached.units, unit);
                EXPECT_EQ(e.result.reached.total, expected(0, toy::samples_before(unit)));
            }
            EXPECT_EQ(read(file).units_done, unit);
            // Resumed, the run ends there again at once.
            checkpoint saved = read(file);
            o.resume = &saved;
            const std::vector<rank_end> again = run_job(setup(threads, m, o));
            EXPECT_EQ(again[0].result.reached.units, unit);
        }
    }
}

// A slow rank runs fewer units: the others claim what it leaves, and the
// job still ends where one process ends.
TEST_F(RankDriver, ASlowRankLeavesItsUnitsToTheOthers) {
    const toy m = ranked(20000);
    context ctx;
    ctx.verbose = false;
    const drive_result<toy> one = drive(m, ctx, drive_options{}, alone{});
    std::vector<std::atomic<std::uint64_t>> evaluated(3);
    job_setup s = setup({1, 1, 2}, m);
    for (std::size_t r = 0; r < 3; ++r)
        s.methods[r].evaluated = &evaluated[r];
    s.methods[1].pause = std::chrono::milliseconds{1};
    const std::vector<rank_end> ends = run_job(s);
    for (const rank_end& e : ends) {
        ASSERT_EQ(e.failed_rank, -2);
        EXPECT_EQ(e.result.reached.total, one.reached.total);
    }
    const std::uint64_t all = evaluated[0] + evaluated[1] + evaluated[2];
    EXPECT_LT(evaluated[1] * 6, all) << evaluated[1] << " of " << all << " units";
}

// A stop asked of any rank before the count pass ends the job where it
// stands, without drawing on, and the checkpoint holds that position.
TEST_F(RankDriver, AStopInTheCountPassEndsTheJobWhereItStands) {
    for (const std::size_t signalled : {0u, 1u, 2u}) {
        const std::string file = path("stopped");
        job_setup s = setup({2, 1, 3}, ranked(100000), saving(file));
        s.stop_at_start = {0, 0, 0};
        s.stop_at_start[signalled] = 15;
        const std::vector<rank_end> ends = run_job(s);
        for (const rank_end& e : ends) {
            ASSERT_EQ(e.failed_rank, -2) << "rank " << signalled << " signalled";
            EXPECT_EQ(e.result.outcome, run_outcome::stopped);
            EXPECT_EQ(e.stopped_by, 15);
            EXPECT_EQ(e.result.reached.units, 0u);
        }
        EXPECT_EQ(read(file).units_done, 0u);
    }
}

// A job stopped midway (a rank's own stop request, from its units) resumes
// under other rank and thread counts, and in one process, to the same end.
TEST_F(RankDriver, AStoppedJobResumesUnderAnyRankCount) {
    const toy m = ranked(200000);
    context ctx;
    ctx.verbose = false;
    const std::string whole = path("whole");
    drive_options wo = saving(whole);
    const drive_result<toy> one = drive(m, ctx, wo, alone{});

    const std::string file = path("resumed");
    toy stopping = m;
    std::atomic<int> unused{0};
    stopping.stop_at_evaluate = &unused;  // replaced by the rank's own flag
    stopping.stop_from = 3000;
    job_setup s = setup({2, 1, 3}, m, saving(file));
    s.methods[1] = stopping;
    const std::vector<rank_end> ends = run_job(s);
    for (const rank_end& e : ends) {
        ASSERT_EQ(e.failed_rank, -2);
        ASSERT_EQ(e.result.outcome, run_outcome::stopped);
        EXPECT_EQ(e.stopped_by, 15);
    }
    const checkpoint saved = read(file);
    ASSERT_GT(saved.units_done, 0u);
    ASSERT_LT(saved.units_done, one.reached.units);

    for (const std::vector<int>& threads :
         std::vector<std::vector<int>>{{1, 4}, {3}, {1, 2, 1, 1}}) {
        std::filesystem::copy_file(file, path("again"),
                                   std::filesystem::copy_options::overwrite_existing);
        const checkpoint from = read(path("again"));
        drive_options o = saving(path("again"));
        o.resume = &from;
        const std::vector<rank_end> resumed = run_job(setup(threads, m, o));
        for (const rank_end& e : resumed) {
            ASSERT_EQ(e.failed_rank, -2);
            EXPECT_EQ(e.result.outcome, run_outcome::finished);
            EXPECT_EQ(e.result.reached.total, one.reached.total);
        }
        EXPECT_EQ(read(path("again")), read(whole)) << threads.size() << " ranks";
    }
    // And in one process.
    drive_options o = saving(file);
    o.resume = &saved;
    o.threads = 2;
    EXPECT_EQ(drive(m, ctx, o, alone{}).reached.total, one.reached.total);
}

// A rank that fails, in either pass, ends every rank: it with its own
// failure, the others naming it; the last good checkpoint stays.
TEST_F(RankDriver, AFailingRankEndsEveryRankNamingIt) {
    struct failure {
        std::size_t rank;
        bool in_count_pass;
    };
    for (const failure f : {failure{0, true}, failure{1, true}, failure{0, false},
                            failure{2, false}, failure{1, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "rank " << f.rank << (f.in_count_pass ? " counting" : " running"));
        job_setup s = setup({1, 2, 2}, ranked(1000000));
        toy& failing = s.methods[f.rank];
        (f.in_count_pass ? failing.fail_draw_at : failing.fail_evaluate_at) = 100;
        const std::vector<rank_end> ends = run_job(s);
        for (std::size_t r = 0; r < ends.size(); ++r) {
            if (r == f.rank) {
                EXPECT_TRUE(ends[r].out_of_memory) << "rank " << r;
            } else {
                EXPECT_EQ(ends[r].failed_rank, static_cast<int>(f.rank)) << "rank " << r;
            }
        }
    }
}

// A damaged message (one byte more, or one less) is blamed on the rank that
// sent it, and ends every rank. Exchanges: 0 rank 0's first save, 1 the
// block size, then per round the count reports (2, 5, …), the block reports
// (3, 6, …) and rank 0's decision (4, 7, …).
TEST_F(RankDriver, ADamagedMessageNamesItsSender) {
    struct damage {
        int exchange;
        int sender;
        bool shorten;
    };
    for (const damage d : {damage{2, 1, false}, damage{2, 2, true}, damage{3, 0, true},
                           damage{3, 2, false}, damage{5, 1, false}, damage{6, 2, true},
                           damage{0, 0, true}, damage{4, 0, true}, damage{7, 0, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "exchange " << d.exchange << " from rank " << d.sender);
        job_setup s = setup({1, 2, 1}, ranked(1000000));
        s.tamper = [d](int exchange, int rank, std::vector<std::uint8_t>& bytes) {
            if (exchange != d.exchange || rank != d.sender) return;
            if (d.shorten && !bytes.empty()) {
                bytes.pop_back();
            } else {
                bytes.push_back(0);
            }
        };
        const std::vector<rank_end> ends = run_job(s);
        for (std::size_t r = 0; r < ends.size(); ++r) {
            // Rank 0 does not read its own decision; it learns of the others'
            // end at the next exchange.
            if ((d.exchange == 0 || d.exchange % 3 == 1) && r == 0) {
                EXPECT_GE(ends[r].failed_rank, 1) << "rank " << r;
            } else {
                EXPECT_EQ(ends[r].failed_rank, d.sender) << "rank " << r;
            }
        }
    }
}

// A block report that names a piece the round does not have is blamed on
// its sender. Which ranks ran pieces of the first round (exchange 3) is the
// claims' race: every report with a piece is altered, and the first such
// rank is named.
TEST_F(RankDriver, APieceOutsideTheRoundNamesItsSender) {
    std::mutex mutex;
    std::vector<int> altered;
    job_setup s = setup({1, 2, 1}, ranked(1000000));
    s.tamper = [&](int exchange, int rank, std::vector<std::uint8_t>& bytes) {
        // failed, stop, ran, the count of pieces, then the first's index
        constexpr std::size_t count_at = 1 + 4 + 1;
        constexpr std::size_t index_at = count_at + 8;
        if (exchange != 3 || bytes.size() < index_at + 8 || bytes[count_at] == 0) return;
        bytes[index_at + 7] = 0x40;
        const std::lock_guard lock(mutex);
        altered.push_back(rank);
    };
    const std::vector<rank_end> ends = run_job(s);
    ASSERT_FALSE(altered.empty());
    const int named = *std::min_element(altered.begin(), altered.end());
    for (std::size_t r = 0; r < ends.size(); ++r)
        EXPECT_EQ(ends[r].failed_rank, named) << "rank " << r;
}

}  // namespace
}  // namespace quorbel::run
