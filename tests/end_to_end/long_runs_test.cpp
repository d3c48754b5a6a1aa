// Long runs end to end: stopped by signals at random moments and resumed on
// other thread counts, killed hard between checkpoints, refused bad
// checkpoints, a full disk while saving, a precision target, and the JSON
// document against the text result line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace {

using namespace quorbel::testing;
namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class LongRuns : public TempFolderTest {
  protected:
    LongRuns() : TempFolderTest("quorbel-long") {}
};

std::string saved_in(const std::string& ck) {
    return "Stopped; the state of the run is saved in '" + ck + "'.\n";
}

// A run stopped by SIGTERM or SIGINT at random points, resumed each time on
// another thread count, ends with the bytes of the run never stopped.
TEST_F(LongRuns, StoppedAndResumedRunsEqualTheUninterruptedOne) {
    std::mt19937 random(12);
    for (const int n : {5, 6}) {
        // Long enough to be stopped several times in every build.
        const std::string shots = std::to_string(40000000 / std::min(kSlowdown, 5L));
        const Outcome whole = run({"-s", "31", "-N", shots, "-j", "3", std::to_string(n)});
        ASSERT_EQ(whole.status, 0);
        const std::string ck = path("run" + std::to_string(n) + ".ck");
        Args args = {"-s", "31", "-N", shots, "-j", "2", "-o", ck, std::to_string(n)};
        int stops = 0;
        long reached = 0;  // the last percentage shown before a stop
        for (int round = 0; round < 8; ++round) {
            // Signalled at a random percentage past the last stop, with a
            // tenth of the run or more still ahead: every round stops inside
            // the run, however slowly a loaded machine runs it.
            const long at = reached + 1 + static_cast<long>(random() % 10);
            if (at > 90) break;
            Child child(args);
            const int signal = round % 2 == 0 ? SIGTERM : SIGINT;
            ASSERT_TRUE(child.wait_until(progress_at(at), kRunLimit))
                << "order " << n << ": no progress line of " << at << "%\n"
                << child.err();
            child.send(signal);
            const Outcome o = child.finish();
            ASSERT_EQ(o.status, 128 + signal) << o.err;
            EXPECT_EQ(without_stop_report(o.err), saved_in(ck)) << o.err;
            reached = last_percentage(o.out);
            ++stops;
            const int threads = 1 + static_cast<int>(random() % 7);
            args = {"-r", ck, "-j", std::to_string(threads), std::to_string(n)};
        }
        const Outcome last = run({"-r", ck, "-j", "4", std::to_string(n)});
        EXPECT_EQ(last.status, 0);
        EXPECT_EQ(last.out, whole.out) << "order " << n << " resumed after " << stops << " stops";
        EXPECT_GE(stops, 2) << "order " << n << ": the runs ended before the signals";
    }
}

// SIGKILL leaves no checkpoint of its own: the last one saved is resumed
// and still gives the same result.
TEST_F(LongRuns, HardKillBetweenCheckpoints) {
    const long count = 30000000 / std::min(kSlowdown, 5L);
    const std::string shots = std::to_string(count);
    const Outcome whole = run({"-c", "-s", "8", "-N", shots, "-j", "2", "6"});
    const std::string ck = path("kill.ck");
    {
        // Stopped once a hundredth of its shots is done: the checkpoint then
        // holds units, and the handlers were in place.
        Child child({"-s", "8", "-N", shots, "-j", "3", "-o", ck, "6"});
        ASSERT_TRUE(child.wait_until(progress_at(1), kRunLimit)) << child.err();
        child.send(SIGTERM);
        ASSERT_EQ(child.finish().status, 143);
    }
    const std::string saved = bytes_of(ck);
    {
        // Asked for far more shots, the resumed run is surely running when
        // killed, and saves nothing before a minute has passed. Its first
        // progress line comes once it has read the checkpoint and saved it
        // back, as it starts its units.
        Child child({"-r", ck, "-N", std::to_string(100 * count), "-j", "5", "6"});
        ASSERT_TRUE(child.wait_until(progress_at(0), kRunLimit)) << child.err();
        child.send(SIGKILL);
        EXPECT_EQ(child.finish().status, 128 + SIGKILL);
    }
    EXPECT_EQ(bytes_of(ck), saved);
    const Outcome resumed = run({"-c", "-r", ck, "-j", "1", "6"});
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(resumed.out, whole.out);
}

// A finished run's checkpoint extends to more shots, as if run so at once.
TEST_F(LongRuns, FinishedRunExtendsToMoreShots) {
    const std::string ck = path("extend.ck");
    ASSERT_EQ(run({"-c", "-s", "3", "-N", "300000", "-o", ck, "5"}).status, 0);
    const Outcome more = run({"-c", "-r", ck, "-N", "900000", "5"});
    EXPECT_EQ(more.status, 0);
    EXPECT_EQ(more.out, run({"-c", "-s", "3", "-N", "900000", "5"}).out);
}

// Every kind of bad checkpoint is refused with its reason, and its bytes
// stay as they were.
TEST_F(LongRuns, BadCheckpointsAreRefusedAndLeftAlone) {
    const std::string good = path("good.ck");
    ASSERT_EQ(run({"-c", "-s", "5", "-N", "20000", "-o", good, "4"}).status, 0);
    const std::string bytes = bytes_of(good);
    ASSERT_GT(bytes.size(), 90u);
    const auto flipped = [&](std::size_t at) {
        std::string b = bytes;
        b[at] = static_cast<char>(b[at] ^ 0x10);
        return b;
    };
    std::string newer = bytes;
    newer[8] = 4;  // the format version, one past this program's
    const std::string cut = "Cannot resume from '";
    const struct {
        const char* name;
        std::string content;
        Args extra;  // the rest of the command line, order last
        std::string reason;
    } cases[] = {
        {"empty", "", {"4"}, "checkpoint is empty"},
        {"cut in the magic", bytes.substr(0, 4), {"4"}, "checkpoint is truncated"},
        {"cut in the header", bytes.substr(0, 30), {"4"}, "checkpoint is truncated"},
        {"cut in the payload", bytes.substr(0, 80), {"4"}, "checkpoint is truncated"},
        {"cut in the checksum",
         bytes.substr(0, bytes.size() - 2),
         {"4"},
         "checkpoint is truncated"},
        {"flipped in the header", flipped(40), {"4"}, "checkpoint is corrupt"},
        {"flipped in the payload", flipped(bytes.size() - 10), {"4"}, "checkpoint is corrupt"},
        {"flipped in the checksum", flipped(bytes.size() - 1), {"4"}, "checkpoint is corrupt"},
        {"not a checkpoint",
         "B4=0.734964 +- 9.022404\n",
         {"4"},
         "not a checkpoint of this program"},
        {"newer version", newer, {"4"}, "checkpoint is from a newer version of this program"},
        {"another order", bytes, {"5"}, "checkpoint is of another order"},
        {"another seed", bytes, {"-s", "6", "4"}, "checkpoint is of another seed"},
        {"fewer shots", bytes, {"-N", "100", "4"}, "checkpoint asks for more shots than -N"},
    };
    for (const auto& c : cases) {
        const std::string file = path("bad.ck");
        write_bytes(file, c.content);
        Args args = {"-c", "-r", file};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 255) << c.name;
        EXPECT_EQ(o.out, "") << c.name;
        EXPECT_EQ(o.err, cut + file + "': " + c.reason + ".\n") << c.name;
        EXPECT_EQ(bytes_of(file), c.content) << c.name << ": the file was changed";
    }
    const Outcome missing = run({"-c", "-r", path("none.ck"), "4"});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.err, cut + path("none.ck") + "': No such file or directory.\n");
}

// A checkpoint that cannot be written: before the run when its folder is
// missing, or when the first save finds the disk full (nothing computed),
// and the last good one kept.
TEST_F(LongRuns, UnwritableCheckpoints) {
    const std::string nowhere = path("no/such/folder.ck");
    const Outcome before = run({"-c", "-N", "1000", "-o", nowhere, "4"});
    EXPECT_EQ(before.status, 1);
    EXPECT_EQ(before.out, "");
    EXPECT_EQ(before.err,
              "Cannot write the checkpoint '" + nowhere + "': No such file or directory.\n");

    const std::string ck = path("full.ck");
    ASSERT_EQ(run({"-c", "-s", "2", "-N", "50000", "-o", ck, "5"}).status, 0);
    const std::string saved = bytes_of(ck);
    // Files of at most 150 bytes: the messages fit, no checkpoint of order 5 does.
    ASSERT_GT(saved.size(), 150u);
    Child full({"-c", "-r", ck, "-N", "100000", "5"}, Sink::capture, kBinary, 0, 150);
    const Outcome o = full.finish();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Cannot write the checkpoint '" + ck + "': File too large.\n");
    EXPECT_EQ(bytes_of(ck), saved);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".full.ck.lock", "full.ck"}))
        << "a temporary file was left behind";
    EXPECT_EQ(run({"-c", "-r", ck, "-N", "100000", "5"}).out,
              run({"-c", "-s", "2", "-N", "100000", "5"}).out);
}

nlohmann::json json_of(const std::string& text) {
    return nlohmann::json::parse(text, nullptr, false);
}

// The same seed and target stop at the same shot on any thread count, with
// the error reached at most the target.
TEST_F(LongRuns, TargetStopsAtTheSameShot) {
    const Outcome a = run({"-s", "9", "-e", "0.05", "-j", "2", "-J", "-", "5"});
    const Outcome b = run({"-s", "9", "-e", "0.05", "-j", "5", "-J", "-", "5"});
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    const nlohmann::json ja = json_of(a.out);
    const nlohmann::json jb = json_of(b.out);
    ASSERT_FALSE(ja.is_discarded()) << a.out;
    EXPECT_EQ(ja["samples_done"], jb["samples_done"]);
    EXPECT_EQ(ja["result"], jb["result"]);
    const double value = ja["result"]["value"]["plain"];
    const double error = ja["result"]["error"]["plain"];
    EXPECT_LE(std::fabs(error / value), 0.05);
    EXPECT_LT(ja["samples_done"].get<long long>(), 30000000);
    const Outcome text = run({"-c", "-s", "9", "-e", "0.05", "5"});
    EXPECT_EQ(text.out, run({"-c", "-s", "9", "-e", "0.05", "-j", "1", "5"}).out);
    // Saved where it met its target, the run ends there again when resumed.
    const std::string ck = path("target.ck");
    ASSERT_EQ(run({"-c", "-s", "9", "-e", "0.05", "-o", ck, "5"}).out, text.out);
    EXPECT_EQ(run({"-c", "-r", ck, "-e", "0.05", "-j", "3", "5"}).out, text.out);
}

std::string fixed(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// The JSON document parses back and agrees with the result line; with "-"
// it is all that standard output holds.
TEST_F(LongRuns, JsonAgreesWithTheResultLine) {
    const std::string file = path("result.json");
    const Outcome o = run({"-c", "-s", "4", "-N", "300000", "-J", file, "6"});
    ASSERT_EQ(o.status, 0);
    const nlohmann::json j = json_of(bytes_of(file));
    ASSERT_FALSE(j.is_discarded());
    const nlohmann::json& r = j["result"];
    EXPECT_EQ(o.out, "B6=" + fixed(r["value"]["plain"]) + " +- " + fixed(r["error"]["plain"]) +
                         "= (" + fixed(r["value"]["b2"]) + " +- " + fixed(r["error"]["b2"]) +
                         ")(b2)^5\n");
    EXPECT_EQ(j["method"], "direct");
    EXPECT_EQ(j["order"], 6);
    EXPECT_EQ(j["seed"], 4);
    EXPECT_EQ(j["samples_done"], 300000);
    EXPECT_EQ(j["diagrams"].size(), 23u);
    long long hits = 0;
    for (const auto& d : j["diagrams"])
        hits += d["hits"].get<long long>();
    EXPECT_GT(hits, 0);
    // The shared shots make the true standard error smaller than the linear bar's.
    EXPECT_GT(r["covariance_standard_error"]["plain"].get<double>(), 0.0);
    EXPECT_LT(r["covariance_standard_error"]["plain"].get<double>(),
              r["standard_error"]["plain"].get<double>());

    const Outcome alone = run({"-s", "4", "-N", "300000", "-J", "-", "6"});
    EXPECT_EQ(json_of(alone.out)["result"], r);
    // Diagrams of order 6 that 300000 shots miss are said to be missed.
    EXPECT_EQ(without_warnings(alone.err), "");
    EXPECT_NE(alone.err.find("had no hit in 300000 shots"), std::string::npos) << alone.err;
}

}  // namespace
