// -p end to end: what a checkpoint holds, said plainly (the samples done of
// those asked, the target met or not, finished or not), the lines of the run
// as far as it got without progress or timings, and JSON that loses no count.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/child_process.hpp"

namespace {

using namespace quorbel::testing;

class Report : public TempFolderTest {
  protected:
    Report() : TempFolderTest("quorbel-report") {}
};

nlohmann::json json_of(const std::string& text) {
    return nlohmann::json::parse(text, nullptr, false);
}

// A verbose run's output without its progress line and its two timings.
std::string without_progress_and_times(const std::string& out) {
    std::string kept;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(at, end - at);
        at = end;
        if (line.find('\r') != std::string::npos || line == "\n" || line == "Done in #s\n" ||
            line == "Total time: #s\n") {
            continue;
        }
        kept += line;
    }
    return kept;
}

// A direct run that met its target: -p prints its lines without progress or
// timings, after one line that says so; silent, the result line alone.
TEST_F(Report, ARunThatMetItsTarget) {
    const std::string ck = path("met.ck");
    const Args ask = {"-s", "9", "-e", "0.05", "-o", ck, "5"};
    const Outcome whole = run(ask);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string seed_line = "Random seed 9.\n";
    std::string want = without_progress_and_times(whole.out);
    want.insert(want.find(seed_line) + seed_line.size(),
                "Saved run: 11838194 of 6140831381969 shots, its target 0.05 met (0.04998): "
                "finished.\n");
    const Outcome shown = run({"-p", ck});
    EXPECT_EQ(shown.out, want);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.status, 0);

    const Outcome silent = run({"-c", "-p", ck});
    EXPECT_EQ(silent.out, run({"-c", "-s", "9", "-e", "0.05", "5"}).out);
    EXPECT_EQ(silent.err, "");
    EXPECT_EQ(silent.status, 0);

    // The run's own threads and times are not in the checkpoint: none are given.
    const nlohmann::json j = json_of(run({"-p", ck, "-j", "3", "-J", "-"}).out);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_TRUE(j["threads"].is_null());
    EXPECT_TRUE(j["wall_seconds"].is_null());
    EXPECT_EQ(j["saved"]["samples_done"], 11838194);
    EXPECT_EQ(j["saved"]["samples_asked"], 6140831381969);
    EXPECT_EQ(j["saved"]["finished"], true);
    EXPECT_EQ(j["saved"]["target_met"], true);
}

// A tree run of a count and a target that reached its count short of the
// target: its checkpoint keeps all but the last unit, which a run stopped
// there would keep too, so -p says it may be either; silent, as a warning.
TEST_F(Report, ARunShortOfItsTarget) {
    const std::string ck = path("short.ck");
    ASSERT_EQ(
        run({"-c", "-m", "tree", "-s", "1", "-N", "100000", "-e", "0.0001", "-o", ck, "5"}).status,
        0);
    const std::string line =
        "aved run: 99328 of 100000 configurations, short of the target 0.0001 (now 0.01094): "
        "stopped short of its count, or reached it and kept all but its last unit, for a larger "
        "-N to extend.\n";
    const std::string result =
        "B5=2.134 +- 0.023= (0.1109 +- 0.0012)(b2)^4\nB5/b2^4 = 0.11089(40)\n";
    const Outcome silent = run({"-c", "-p", ck});
    EXPECT_EQ(silent.out, result);
    EXPECT_EQ(silent.err, "Warning: s" + line);
    EXPECT_EQ(silent.status, 0);
    const Outcome shown = run({"-p", ck});
    EXPECT_NE(shown.out.find("Random seed 1.\nS" + line + "Configurations: 99328\n"),
              std::string::npos)
        << shown.out;
    EXPECT_EQ(shown.out.find('\r'), std::string::npos) << "progress in: " << shown.out;
    EXPECT_EQ(shown.out.find("Done in"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.err, "");

    const nlohmann::json j = json_of(run({"-p", ck, "-J", "-"}).out);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["samples_asked"], 100000);
    EXPECT_EQ(j["saved"]["samples_done"], 99328);
    EXPECT_TRUE(j["saved"]["finished"].is_null());
    EXPECT_EQ(j["saved"]["target_met"], false);
}

// Counts beyond 2^53, which a reader of doubles would round, are strings of
// their digits; a target without a count asks for none.
TEST(Counts, NoReaderLosesThem) {
    const nlohmann::json big =
        json_of(run({"-c", "-N", "4611686018427387903", "-J", "-", "2"}).out);
    ASSERT_FALSE(big.is_discarded());
    EXPECT_EQ(big["samples_asked"], "4611686018427387903");
    EXPECT_EQ(big["samples_done"], "4611686018427387903");
    const nlohmann::json exact = json_of(run({"-c", "-N", "9007199254740992", "-J", "-", "2"}).out);
    EXPECT_EQ(exact["samples_asked"], 9007199254740992);
    const nlohmann::json target =
        json_of(run({"-c", "-m", "tree", "-e", "0.5", "-J", "-", "4"}).out);
    ASSERT_FALSE(target.is_discarded());
    EXPECT_TRUE(target["samples_asked"].is_null());
    const nlohmann::json table = json_of(run({"-c", "-T", "3", "-e", "0.5", "-J", "-"}).out);
    ASSERT_FALSE(table.is_discarded());
    EXPECT_TRUE(table["samples_asked"].is_null());
    EXPECT_TRUE(table["entries"][0]["samples_asked"].is_null());
}

}  // namespace
