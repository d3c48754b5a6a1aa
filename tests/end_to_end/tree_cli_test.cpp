// The Mayer-sampling method end to end: its options and their messages, the
// same bytes on every thread count, stop and resume, and its JSON document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/child_process.hpp"

namespace {

using namespace quorbel::testing;

// The hint after the tree method's refusals: the orders and dimensions it computes.
const std::string kReach = "Hint: -m tree computes orders 2 to 128 in dimensions 1 to 128.\n";

TEST(TreeMethod, OptionMessages) {
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"-m", "mayer", "4"}, "Cannot use method 'mayer'.\n"},
        {{"-m", "", "4"}, "Cannot use method ''.\n"},
        {{"-d", "2", "4"},
         "Cannot use dimension '2': the direct method works in 3 only.\n"
         "Hint: -m tree computes orders 2 to 128 in dimensions 1 to 128, e.g. quorbel -m tree -d 2 "
         "-e 0.01 4.\n"},
        {{"-m", "direct", "-d4", "4"},
         "Cannot use dimension '4': the direct method works in 3 only.\n"
         "Hint: -m tree computes orders 2 to 128 in dimensions 1 to 128, e.g. quorbel -m tree -d 4 "
         "-e 0.01 4.\n"},
        // No hint where the tree method cannot help either.
        {{"-d", "129", "4"}, "Cannot use dimension '129': the direct method works in 3 only.\n"},
        {{"-m", "direct", "129"}, "Cannot compute '129' coefficient.\n"},
        {{"-m", "direct", "1"}, "Cannot compute '1' coefficient.\n"},
        {{"-m", "tree", "-d", "0", "4"}, "Cannot use dimension '0'.\n" + kReach},
        {{"-m", "tree", "-d", "129", "4"}, "Cannot use dimension '129'.\n" + kReach},
        {{"-m", "tree", "-d", "99999999999", "4"},
         "Cannot use dimension '99999999999'.\n" + kReach},
        {{"-m", "tree", "129"}, "Cannot compute '129' coefficient.\n" + kReach},
        {{"-m", "tree", "1"}, "Cannot compute '1' coefficient.\n" + kReach},
        {{"-m", "direct", "7"},
         "Cannot compute '7' coefficient.\n"
         "Hint: -m tree computes orders 2 to 128 in dimensions 1 to 128, e.g. quorbel -m tree -e "
         "0.01 7.\n"},
        {{"-m", "tree", "-e", "0", "4"}, "Cannot reach error '0'.\n"},
        // The tree method reads a count whole: 1e9 is no one configuration.
        {{"-m", "tree", "-N", "1e9", "8"},
         "Cannot run '1e9' configurations: the tree method reads -N as digits alone; write "
         "1000000000 for 1e9.\n"},
        {{"-m", "tree", "-N", "abc", "4"},
         "Cannot run 'abc' configurations: the tree method reads -N as digits alone.\n"},
        // A target that is no number is unread, not out of reach.
        {{"-m", "tree", "-e", "1e-3x", "4"},
         "Cannot read error '1e-3x': write the error relative to the result as a decimal "
         "number, 0.01 for 1%.\n"},
        {{"-m", "tree", "-e", "1%", "4"},
         "Cannot read error '1%': write the error relative to the result as a decimal number, "
         "0.01 for 1%.\n"},
    };
    for (const auto& c : cases) {
        Args args = {"-c"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 255) << command_line(kBinary, args);
        EXPECT_EQ(o.out, "") << command_line(kBinary, args);
        EXPECT_EQ(o.err, c.err) << command_line(kBinary, args);
    }
    // A dimension without digits is refused like the order, unless a later
    // -d replaces it; -d 3 is the direct method's own.
    EXPECT_EQ(run({"-c", "-s", "1", "-N", "100", "-d", "x", "-d", "3", "3"}).out,
              run({"-c", "-s", "1", "-N", "100", "3"}).out);
    for (const std::string bad : {"abc", "", "x3"}) {
        const Outcome o = run({"-c", "-m", "tree", "-s", "1", "-N", "5000", "-d", bad, "5"});
        EXPECT_EQ(o.status, 255) << "-d '" << bad << "'";
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "Cannot use dimension '" + bad + "'.\n" + kReach);
    }
    const Outcome direct = run({"-c", "-s", "1", "-N", "100", "-d", "abc", "3"});
    EXPECT_EQ(direct.status, 255);
    EXPECT_EQ(direct.err, "Cannot use dimension 'abc': the direct method works in 3 only.\n");
}

// Configuration i's numbers come from (seed, i) alone: any thread count
// prints the same bytes, in any dimension.
TEST(TreeMethod, ThreadsLeaveTheOutputUnchanged) {
    for (const Args& ask :
         {Args{"-s", "5", "-N", "30011", "6"}, Args{"-s", "-3", "-N", "4099", "-d", "12", "5"},
          Args{"-s", "7", "-N", "3001", "9"}, Args{"-s", "1", "-N", "10", "2"}}) {
        Args base = {"-m", "tree", "-j", "1"};
        base.insert(base.end(), ask.begin(), ask.end());
        const Outcome first = run(base);
        ASSERT_EQ(first.status, 0) << first.err;
        for (const char* threads : {"2", "3", "7", "0"}) {
            Args args = {"-m", "tree"};
            if (std::string(threads) != "0") args.insert(args.end(), {"-j", threads});
            args.insert(args.end(), ask.begin(), ask.end());
            EXPECT_EQ(run(args).out, first.out) << command_line(kBinary, args);
        }
    }
}

TEST(TreeMethod, StoppedAndResumed) {
    const std::string name = temporary_folder("quorbel-tree");
    ASSERT_FALSE(name.empty());
    const std::string ck = std::string(name) + "/tree.ck";
    const Args ask = {"-m", "tree", "-s", "11", "-N", scaled(12000000), "6"};
    Args whole_args = ask;
    whole_args.insert(whole_args.begin(), {"-j", "4"});
    const Outcome whole = run(whole_args);
    Args first = ask;
    first.insert(first.begin(), {"-j", "3", "-o", ck});
    Child child(first);
    // Stopped with most of its configurations ahead.
    ASSERT_TRUE(child.wait_until(progress_at(1), kRunLimit)) << child.err();
    child.send(SIGINT);
    const Outcome stopped = child.finish();
    EXPECT_EQ(stopped.status, 130);
    EXPECT_EQ(without_stop_report(stopped.err),
              "Stopped; the state of the run is saved in '" + ck + "'.\n")
        << stopped.err;
    const Outcome resumed = run({"-m", "tree", "-r", ck, "-j", "5", "6"});
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(resumed.out, whole.out);
    // Without -m the method is the checkpoint's; given, it must agree.
    EXPECT_EQ(run({"-m", "tree", "-r", ck, "6"}).out, run({"-r", ck, "6"}).out);
    EXPECT_EQ(run({"-c", "-m", "direct", "-r", ck, "6"}).err,
              "Cannot resume from '" + ck + "': checkpoint is of another method.\n");
    EXPECT_EQ(run({"-c", "-m", "tree", "-d", "4", "-r", ck, "6"}).err,
              "Cannot resume from '" + ck + "': checkpoint is of another dimension.\n");
    std::filesystem::remove_all(name);
}

// A checkpoint of an earlier revision of the estimator is refused, never
// resumed into different draws, and left as it was: revision 2 drew its
// ball and ring points from other streams, revision 3 drew every
// configuration afresh and squared each value, revision 4 drew eight
// points in the plane from another mixture, and revisions 4 and 5 had no
// control graphs at six points in 3D.
TEST(TreeMethod, AnEarlierRevisionsCheckpointIsRefused) {
    struct fixture_case {
        const char* name;
        const char* order;
        const char* dimension;
    };
    for (const auto& [fixture_name, order, dimension] :
         {fixture_case{"tree_revision2.ckpt", "6", "3"},
          fixture_case{"tree_revision3.ckpt", "6", "3"},
          fixture_case{"tree_revision4_plane8.ckpt", "8", "2"},
          fixture_case{"tree_revision4.ckpt", "6", "3"}}) {
        const std::string name = temporary_folder("quorbel-revision");
        ASSERT_FALSE(name.empty());
        const std::string ck = name + "/tree.ck";
        const std::string fixture_path = std::string(QUORBEL_DATA "/") + fixture_name;
        std::filesystem::copy_file(fixture_path, ck);
        const std::string refused = "Cannot resume from '" + ck +
                                    "': checkpoint is from an older version of this program.\n";
        for (const Args& args :
             {Args{"-c", "-r", ck}, Args{"-c", "-m", "tree", "-d", dimension, "-r", ck, order},
              Args{"-c", "-s", "1", "-N", "8192", "-m", "tree", "-d", dimension, "-r", ck,
                   order}}) {
            const Outcome o = run(args);
            EXPECT_EQ(o.status, 255) << command_line(kBinary, args);
            EXPECT_EQ(o.out, "") << command_line(kBinary, args);
            EXPECT_EQ(o.err, refused) << command_line(kBinary, args);
        }
        EXPECT_EQ(bytes_of(ck), bytes_of(fixture_path)) << fixture_name;
        std::filesystem::remove_all(name);
    }
}

// Where an earlier revision is this estimator, its checkpoint resumes to
// the bytes of the whole run (the fixture: revision 5, seed 1, six points
// in the plane).
TEST(TreeMethod, AnEarlierCheckpointResumesExactlyWhereTheEstimatorIsTheSame) {
    const std::string name = temporary_folder("quorbel-revision");
    ASSERT_FALSE(name.empty());
    const std::string ck = name + "/tree.ck";
    std::filesystem::copy_file(std::string(QUORBEL_DATA "/tree_revision5_plane6.ckpt"), ck);
    const Outcome resumed =
        run({"-c", "-m", "tree", "-d", "2", "-s", "1", "-N", "8192", "-r", ck, "6"});
    const Outcome whole = run({"-c", "-m", "tree", "-d", "2", "-s", "1", "-N", "8192", "6"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    EXPECT_EQ(resumed.out, whole.out);
    std::filesystem::remove_all(name);
}

// Revision 6 named no order or dimension: its checkpoint is taken to be of
// the run its header gives, and resumes to the bytes of the whole run (the
// fixture: seed 1, six points in 3D, 8192 configurations, 7 units saved).
TEST(TreeMethod, ARevisionSixCheckpointResumesExactly) {
    const std::string name = temporary_folder("quorbel-revision");
    ASSERT_FALSE(name.empty());
    const std::string ck = name + "/tree.ck";
    std::filesystem::copy_file(std::string(QUORBEL_DATA "/tree_revision6.ckpt"), ck);
    const Outcome resumed = run({"-c", "-r", ck});
    const Outcome whole = run({"-c", "-m", "tree", "-s", "1", "-N", "8192", "6"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    EXPECT_EQ(resumed.out, whole.out);
    std::filesystem::remove_all(name);
}

TEST(TreeMethod, JsonAgreesWithTheResultLine) {
    const Outcome text = run({"-c", "-m", "tree", "-s", "2", "-N", "200000", "6"});
    const Outcome json = run({"-m", "tree", "-s", "2", "-N", "200000", "-J", "-", "6"});
    ASSERT_EQ(json.status, 0);
    const nlohmann::json j = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << json.out;
    EXPECT_EQ(j["method"], "tree");
    EXPECT_EQ(j["samples_done"], 200000);
    const double value = j["result"]["value"]["b2"];
    const double error = j["result"]["error"]["b2"];
    const double sd = j["result"]["standard_error"]["b2"];
    EXPECT_DOUBLE_EQ(error, 3 * sd);
    // The result line prints the same numbers, rounded to its decimals.
    double line_value = 0;
    double line_error = 0;
    ASSERT_EQ(std::sscanf(text.out.c_str(), "B6=%*f +- %*f= (%lf +- %lf)(b2)^5", &line_value,
                          &line_error),
              2)
        << text.out;
    EXPECT_NEAR(line_value, value, error / 10);
    EXPECT_NEAR(line_error, error, error / 10);
}

// Above 16 points or 16 dimensions: each configuration's numbers still come
// from (seed, i) alone, and the result line's numbers are finite.
TEST(TreeMethod, WidePathPrintsTheSameFiniteNumbersOnAnyThreadCount) {
    const struct {
        Args ask;
        int order;
    } cases[] = {
        {{"-d", "20", "-s", "1", "-N", "4000", "24"}, 24},
        {{"-s", "3", "-N", "1500", "17"}, 17},
        {{"-d", "40", "-s", "2", "-N", "3000", "6"}, 6},
        {{"-d", "128", "-s", "4", "-N", "300", "128"}, 128},
    };
    for (const auto& c : cases) {
        Args one = {"-c", "-m", "tree", "-j", "1"};
        one.insert(one.end(), c.ask.begin(), c.ask.end());
        const Outcome first = run(one);
        ASSERT_EQ(first.status, 0) << first.err;
        Args four = {"-c", "-m", "tree", "-j", "4"};
        four.insert(four.end(), c.ask.begin(), c.ask.end());
        EXPECT_EQ(run(four).out, first.out) << command_line(kBinary, four);
        EXPECT_EQ(first.out.find("inf"), std::string::npos) << first.out;
        EXPECT_EQ(first.out.find("nan"), std::string::npos) << first.out;
        int order = 0;
        double plain = 0;
        double plain_bar = 0;
        double ratio = 0;
        double bar = 0;
        int power = 0;
        ASSERT_EQ(std::sscanf(first.out.c_str(), "B%d=%lf +- %lf= (%lf +- %lf)(b2)^%d", &order,
                              &plain, &plain_bar, &ratio, &bar, &power),
                  6)
            << first.out;
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(power, c.order - 1);
        EXPECT_TRUE(std::isfinite(ratio) && std::isfinite(bar)) << first.out;
    }
    // A run with values prints them, not a zero from range.
    const Outcome wide = run({"-c", "-m", "tree", "-d", "20", "-s", "1", "-N", "4000", "24"});
    EXPECT_EQ(wide.out.find("0.000000"), std::string::npos) << wide.out;
}

// A wide run stopped once its checkpoint is there resumes to the bytes of
// the run never stopped.
TEST(TreeMethod, WidePathStoppedAndResumed) {
    const std::string name = temporary_folder("quorbel-wide");
    ASSERT_FALSE(name.empty());
    const std::string ck = name + "/wide.ck";
    const Args ask = {"-c", "-m", "tree", "-d", "20", "-s", "5", "-N", scaled(60000), "24"};
    Args whole_args = ask;
    whole_args.insert(whole_args.begin() + 1, {"-j", "4"});
    const Outcome whole = run(whole_args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    Args first = ask;
    first.insert(first.begin() + 1, {"-j", "2", "-o", ck});
    Child child(first);
    const auto saved = [&](const std::string&, const std::string&) {
        return std::filesystem::exists(ck);
    };
    if (child.wait_until(saved, 10s)) child.send(SIGINT);
    const Outcome stopped = child.finish();
    if (stopped.status != 0) {
        EXPECT_EQ(stopped.status, 130) << stopped.err;
    }
    const Outcome resumed = run({"-c", "-m", "tree", "-d", "20", "-r", ck, "-j", "3", "24"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out, whole.out);
    EXPECT_EQ(run({"-c", "-m", "tree", "-d", "21", "-r", ck, "24"}).err,
              "Cannot resume from '" + ck + "': checkpoint is of another dimension.\n");
    std::filesystem::remove_all(name);
}

// Where b2^(n-1) leaves a double, the document carries B_n as a mantissa
// and a decimal exponent beside the ratio.
TEST(TreeMethod, WideJsonCarriesTheDecimalExponent) {
    const Outcome json = run({"-m", "tree", "-d", "100", "-s", "2", "-N", "2000", "-J", "-", "24"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << json.out;
    EXPECT_TRUE(j["result"]["value"]["plain"].is_null());
    const double ratio = j["result"]["value"]["b2"];
    const double mantissa = j["result"]["plain_decimal"]["value"]["mantissa"];
    const long long exponent = j["result"]["plain_decimal"]["value"]["exponent"];
    EXPECT_TRUE(ratio != 0.0 && std::isfinite(ratio));
    EXPECT_GE(std::fabs(mantissa), 1.0);
    EXPECT_LT(std::fabs(mantissa), 10.0);
    // b2 = V_100 / 2 is about 1.2e-40, so B_24 is some 10^-920 times the ratio.
    EXPECT_LT(exponent, -800);
    EXPECT_TRUE(j["sampling"]["tree_integral"]["exponent"].is_number_integer());
}

}  // namespace

// In 3D the overlap graphs of 17 points are dense: many 2-connected ones
// are beyond the exact sum or the cycle search, and the run says that what
// is left is no estimate, rather than let its zero pass for one.
TEST(TreeMethod, WidePathSaysWhenWhatIsLeftIsNoEstimate) {
    const Outcome o = run({"-c", "-m", "tree", "-s", "1", "-N", "1000", "-d", "3", "17"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out,
              "B17=0.000000 +- 0.000000= (0.000000 +- 0.000000)(b2)^16\n"
              "B17/b2^16 = 0.000000(0)\n");
    EXPECT_EQ(o.err,
              "Warning: 32 configurations had a biconnected sum or Hamiltonian cycle count "
              "beyond reach, or a value beyond the range of the tallies; the result leaves them "
              "out.\n"
              "Warning: they are as many as the configurations with S != 0 or more, so the "
              "result is no estimate of B17.\n"
              "Warning: below 10 dimensions the 2-connected overlap graphs without a Hamiltonian "
              "cycle are drawn only as trees, too rarely to weigh their part: the result is "
              "biased (by 43% at 24 points in 12 dimensions without the thetas, which are "
              "drawn from 10 dimensions up; more as the dimension falls).\n"
              "Warning: no configuration had S != 0, so the result and its error of 0 say "
              "nothing: run more configurations.\n");
    // From 10 dimensions thetas are drawn, and what the trees are left with
    // is smaller, but still missed below 20.
    const Outcome thetas = run({"-c", "-m", "tree", "-s", "1", "-N", "2000", "-d", "17", "8"});
    EXPECT_EQ(thetas.status, 0);
    EXPECT_EQ(thetas.err,
              "Warning: below 20 dimensions the 2-connected overlap graphs with neither a "
              "Hamiltonian cycle nor a spanning theta are drawn only as trees, too rarely to "
              "weigh their part: the result is biased (measured: 1.3% to 1.4% at 24 and 32 "
              "points in 16 dimensions, 3% in 14, 7% to 9% at 17 and 24 points in 12; more as "
              "the dimension falls).\n");
}
