// Tables of tree runs end to end: every entry equals its single run, a table
// stopped and resumed equals the table never stopped, and a bad entry is
// refused before the run with the program's messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>

#include "support/child_process.hpp"

namespace {

using namespace quorbel::testing;

nlohmann::json parsed(const Outcome& o) {
    const nlohmann::json j = nlohmann::json::parse(o.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << o.out << o.err;
    return j;
}

// An entry's document, less what depends on how it ran (threads, times).
nlohmann::json computed_part(nlohmann::json j) {
    j.erase("threads");
    j.erase("wall_seconds");
    return j;
}

// The table's text without its last column, the CPU seconds.
std::string without_cpu(const std::string& text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        const std::size_t end = line.find_last_not_of(' ');
        const std::size_t cut = line.find_last_of(' ', end);
        std::string rest = line.substr(0, cut == std::string::npos ? 0 : cut);
        // The column is right-aligned: a time of more digits takes its padding.
        rest.erase(rest.find_last_not_of(' ') + 1);
        kept += rest + "\n";
    }
    return kept;
}

// Entry seeds: the table's seed + 100 · dimension + order.
std::string entry_seed(long table_seed, int order, int dimension) {
    return std::to_string(table_seed + 100 * dimension + order);
}

TEST(Table, EntriesEqualTheirSingleRuns) {
    const struct {
        Args table;           // besides -s 7 -T
        Args each;            // what every single run is given besides its seed
        const char* entries;  // the -T value
        int orders[4];
        int dimensions[2];
    } cases[] = {
        {{"-N", "30000"}, {"-N", "30000"}, "3-6:2,3", {3, 4, 5, 6}, {2, 3}},
        {{"-e", "0.05", "-j", "3"}, {"-e", "0.05"}, "4,5", {4, 5, 0, 0}, {3, 0}},
        {{"-d", "5", "-N", "20000"}, {"-N", "20000"}, "2,7,9", {2, 7, 9, 0}, {5, 0}},
    };
    for (const auto& c : cases) {
        Args args = {"-m", "tree", "-s", "7", "-T", c.entries, "-J", "-"};
        args.insert(args.end(), c.table.begin(), c.table.end());
        const Outcome table = run(args);
        ASSERT_EQ(table.status, 0) << command_line(kBinary, args) << table.err;
        const nlohmann::json t = parsed(table);
        EXPECT_EQ(t["method"], "table");
        std::size_t at = 0;
        for (const int d : c.dimensions) {
            if (d == 0) continue;
            for (const int n : c.orders) {
                if (n == 0) continue;
                Args single = {"-m", "tree", "-d", std::to_string(d), "-s", entry_seed(7, n, d),
                               "-J", "-"};
                single.insert(single.end(), c.each.begin(), c.each.end());
                single.push_back(std::to_string(n));
                const Outcome one = run(single);
                ASSERT_EQ(one.status, 0) << command_line(kBinary, single);
                ASSERT_LT(at, t["entries"].size());
                EXPECT_EQ(computed_part(t["entries"][at]), computed_part(parsed(one)))
                    << command_line(kBinary, args) << " against " << command_line(kBinary, single);
                ++at;
            }
        }
        EXPECT_EQ(at, t["entries"].size());
    }
}

TEST(Table, PrintsAnAlignedTable) {
    const Outcome o = run({"-c", "-m", "tree", "-s", "3", "-N", "20000", "-T", "2,4"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    std::istringstream in(o.out);
    std::string header, two, four, rest;
    std::getline(in, header);
    std::getline(in, two);
    std::getline(in, four);
    EXPECT_FALSE(std::getline(in, rest));
    EXPECT_EQ(header, "order dim  B/b2^(n-1)      bar                   samples      CPU s");
    EXPECT_EQ(two.substr(0, 56), "    2   3  1.000000(0)     0.000000                20000");
    // Order 4: the value with two digits of its standard error, the bar of
    // three of them, as the single run's document gives them.
    const nlohmann::json one =
        parsed(run({"-m", "tree", "-s", entry_seed(3, 4, 3), "-N", "20000", "-J", "-", "4"}));
    int n = 0, d = 0, digits = 0;
    double value = 0, bar = 0, cpu = 0;
    long long samples = 0;
    char decimals[32] = {};
    ASSERT_EQ(std::sscanf(four.c_str(), "%d %d %lf(%d) %lf %lld %lf", &n, &d, &value, &digits, &bar,
                          &samples, &cpu),
              7)
        << four;
    ASSERT_EQ(std::sscanf(four.c_str(), "%*d %*d %*[0-9-].%[0-9]", decimals), 1) << four;
    const double unit = std::pow(10.0, -static_cast<double>(std::strlen(decimals)));
    EXPECT_EQ(four.find("  0."), 9u) << four;  // the columns line up
    EXPECT_NEAR(value, one["result"]["value"]["b2"].get<double>(), unit / 2 * 1.0001);
    EXPECT_NEAR(digits * unit, one["result"]["standard_error"]["b2"].get<double>(),
                unit / 2 * 1.0001);
    EXPECT_NEAR(bar, one["result"]["error"]["b2"].get<double>(), unit / 2 * 1.0001);
    EXPECT_GE(digits, 10);
    EXPECT_LT(digits, 100);
    EXPECT_EQ(samples, 20000);
}

TEST(Table, StoppedAndResumedEqualsTheWholeTable) {
    const std::string folder = temporary_folder("quorbel-table");
    ASSERT_FALSE(folder.empty());
    const std::string ck = folder + "/table.ck";
    const Args ask = {"-m", "tree", "-s", "11", "-N", scaled(8000000), "-T", "5-7"};
    Args whole_args = ask;
    whole_args.insert(whole_args.begin(), {"-c", "-j", "4"});
    const Outcome whole = run(whole_args);
    ASSERT_EQ(whole.status, 0) << whole.err;

    Args first = ask;
    first.insert(first.begin(), {"-j", "3", "-o", ck});
    Child child(first);
    // Signalled once the progress line shows the table surely running.
    ASSERT_TRUE(child.wait_until(printed("3% "), kRunLimit)) << child.err();
    child.send(SIGINT);
    const Outcome stopped = child.finish();
    EXPECT_EQ(stopped.status, 130);
    EXPECT_EQ(stopped.err, "Stopped; the state of the run is saved in '" + ck + "'.\n");
    // -p shows the table as saved and leaves it as it is: no entry goes on.
    const std::string saved = bytes_of(ck);
    const Outcome shown = run({"-c", "-p", ck});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(bytes_of(ck), saved);
    const Outcome resumed = run({"-c", "-m", "tree", "-r", ck, "-j", "5", "-T", "5-7"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(without_cpu(resumed.out), without_cpu(whole.out));
    // A finished table resumed again gives it again, and -r alone knows it.
    EXPECT_EQ(without_cpu(run({"-c", "-r", ck, "-T", "5-7"}).out), without_cpu(whole.out));
    EXPECT_EQ(without_cpu(run({"-c", "-r", ck}).out), without_cpu(whole.out));
    // A table's target is saved with it.
    const std::string ck2 = folder + "/target.ck";
    const Outcome targeted =
        run({"-c", "-m", "tree", "-s", "2", "-e", "0.1", "-T", "3,4", "-o", ck2});
    ASSERT_EQ(targeted.status, 0) << targeted.err;
    EXPECT_EQ(without_cpu(run({"-c", "-r", ck2}).out), without_cpu(targeted.out));
    EXPECT_EQ(without_cpu(run({"-c", "-r", ck2, "-T", "3,4"}).out), without_cpu(targeted.out));

    const struct {
        Args args;
        std::string err;
    } refusals[] = {
        {{"-T", "5-8"}, "checkpoint is of another table"},
        {{"-T", "5-7:2"}, "checkpoint is of another table"},
        {{"-T", "5-7", "-N", "5000"}, "checkpoint is of another table"},
        {{"-T", "5-7", "-s", "12"}, "checkpoint is of another seed"},
        {{"-m", "tree", "7"}, "checkpoint is of another method"},
    };
    for (const auto& r : refusals) {
        Args args = {"-c", "-r", ck};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 255) << command_line(kBinary, args);
        EXPECT_EQ(o.err, "Cannot resume from '" + ck + "': " + r.err + ".\n")
            << command_line(kBinary, args);
    }
    std::filesystem::remove_all(folder);
}

// A table saved by an earlier revision of the estimator is refused as
// older, not as damaged, and left as it was: revision 3 (-T 4-5 -N 4000
// -s 1) squared each value, and revision 5 (-T 6-7 -N 4096 -s 1) had no
// control graphs at six points in 3D.
TEST(Table, AnEarlierRevisionsTableIsRefused) {
    struct fixture_case {
        const char* name;
        const char* orders;
        const char* samples;
    };
    for (const auto& [fixture_name, orders, samples] :
         {fixture_case{"table_revision3.ckpt", "4-5", "4000"},
          fixture_case{"table_revision5.ckpt", "6-7", "4096"}}) {
        const std::string folder = temporary_folder("quorbel-table-revision");
        ASSERT_FALSE(folder.empty());
        const std::string ck = folder + "/table.ck";
        const std::string fixture = std::string(QUORBEL_DATA "/") + fixture_name;
        std::filesystem::copy_file(fixture, ck);
        for (const Args& args :
             {Args{"-c", "-r", ck}, Args{"-c", "-r", ck, "-T", orders, "-N", samples}}) {
            const Outcome o = run(args);
            EXPECT_EQ(o.status, 255) << command_line(kBinary, args);
            EXPECT_EQ(o.out, "") << command_line(kBinary, args);
            EXPECT_EQ(o.err, "Cannot resume from '" + ck +
                                 "': checkpoint is from an older version of this program.\n")
                << command_line(kBinary, args);
        }
        EXPECT_EQ(bytes_of(ck), bytes_of(fixture)) << fixture_name;
        std::filesystem::remove_all(folder);
    }
}

// A table of revision 6, whose tallies name no order or dimension, resumes
// to the bytes of the whole table (the fixture: -T 4-5 -N 8192 -s 1, 15
// units saved).
TEST(Table, ARevisionSixTableResumesExactly) {
    const std::string folder = temporary_folder("quorbel-table-revision");
    ASSERT_FALSE(folder.empty());
    const std::string ck = folder + "/table.ck";
    std::filesystem::copy_file(std::string(QUORBEL_DATA "/table_revision6.ckpt"), ck);
    const Outcome resumed = run({"-c", "-r", ck});
    const Outcome whole = run({"-c", "-T", "4-5", "-N", "8192", "-s", "1"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    EXPECT_EQ(without_cpu(resumed.out), without_cpu(whole.out));
    std::filesystem::remove_all(folder);
}

// A table counts its units by a hundred: one of fewer configurations an
// entry than units done in all still resumes and shows as saved.
TEST(Table, AShortTableResumes) {
    const std::string folder = temporary_folder("quorbel-table-short");
    ASSERT_FALSE(folder.empty());
    const std::string ck = folder + "/table.ck";
    const Outcome whole = run({"-c", "-s", "1", "-N", "150", "-T", "4-6", "-o", ck});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Outcome resumed = run({"-c", "-r", ck});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(without_cpu(resumed.out), without_cpu(whole.out));
    // The last unit of a finished run is never saved: the last entry, of one
    // unit, has no value yet, and shows none rather than 0.
    const Outcome shown = run({"-c", "-p", ck});
    EXPECT_EQ(shown.status, 0) << shown.err;
    const std::string rows = without_cpu(whole.out);
    const std::size_t last_row = rows.rfind("    6   3");
    ASSERT_NE(last_row, std::string::npos) << rows;
    EXPECT_EQ(
        without_cpu(shown.out),
        rows.substr(0, last_row) + "    6   3  -               -                           0\n");
    std::filesystem::remove_all(folder);
}

// Entries of 126 to 128 points in 126 to 128 dimensions take about a second
// each to set up: a stop then ends the table at the entry it is setting up,
// not after all of them. A new table has written no checkpoint and says so;
// a resumed one keeps its file as it was.
TEST(Table, AStopWhileTheEntriesAreSetUpEndsTheTable) {
    const std::string folder = temporary_folder("quorbel-table-setup");
    ASSERT_FALSE(folder.empty());
    const std::string ck = folder + "/table.ck";
    const Args wide = {"-T", "126-128:126-128", "-N", "1"};
    Args fresh = {"-o", ck};
    fresh.insert(fresh.end(), wide.begin(), wide.end());
    Child child(fresh);
    // The seed line comes once the table is checked, as its entries are set up.
    ASSERT_TRUE(child.wait_until(printed("Random seed"), kRunLimit)) << child.err();
    child.send(SIGTERM);
    const Outcome stopped = child.finish();
    EXPECT_EQ(stopped.status, 143);
    EXPECT_EQ(stopped.err, "Stopped before the table began; '" + ck + "' was not written.\n");
    EXPECT_FALSE(std::filesystem::exists(ck));

    const Outcome made = run({"-c", "-T", "127:128", "-N", "150", "-o", ck});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string saved = bytes_of(ck);
    Child resumed({"-r", ck});
    ASSERT_TRUE(resumed.wait_until(printed("Random seed"), kRunLimit)) << resumed.err();
    resumed.send(SIGTERM);
    const Outcome again = resumed.finish();
    EXPECT_EQ(again.status, 143);
    EXPECT_EQ(again.err, "Stopped; the state of the run is saved in '" + ck + "'.\n");
    EXPECT_EQ(bytes_of(ck), saved);
    std::filesystem::remove_all(folder);
}

TEST(Table, BadEntriesAreRefusedBeforeTheRun) {
    // After a refused order, dimension or list: what a table may hold.
    const std::string kTableHint =
        "Hint: -T takes orders 2 to 128 and dimensions 1 to 128, each once: -T 2-10, -T "
        "4,6,8:2-5.\n";
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"-T", "2-129"}, "Cannot compute '129' coefficient.\n" + kTableHint},
        {{"-T", "1-4"}, "Cannot compute '1' coefficient.\n" + kTableHint},
        {{"-T", "4,99999999999"}, "Cannot compute '99999999999' coefficient.\n" + kTableHint},
        {{"-T", "4:0"}, "Cannot use dimension '0'.\n" + kTableHint},
        {{"-T", "4:2-129"}, "Cannot use dimension '129'.\n" + kTableHint},
        {{"-d", "0", "-T", "4"}, "Cannot use dimension '0'.\n" + kTableHint},
        {{"-T", ""}, "Cannot make the table ''.\n" + kTableHint},
        {{"-T", "x"}, "Cannot make the table 'x'.\n" + kTableHint},
        {{"-T", "6-3"}, "Cannot make the table '6-3'.\n" + kTableHint},
        {{"-T", "4,"}, "Cannot make the table '4,'.\n" + kTableHint},
        {{"-T", "4:"}, "Cannot make the table '4:'.\n" + kTableHint},
        {{"-T", "4:3:3"}, "Cannot make the table '4:3:3'.\n" + kTableHint},
        {{"-T", "-4"}, "Cannot make the table '-4'.\n" + kTableHint},
        {{"-T", "2-16,2-16:1-16,1"}, "Cannot make the table '2-16,2-16:1-16,1'.\n" + kTableHint},
        {{"-T", "4,4"}, "Cannot make the table '4,4'.\n" + kTableHint},
        {{"-T", "2-6,4"}, "Cannot make the table '2-6,4'.\n" + kTableHint},
        {{"-T", "4:3,3"}, "Cannot make the table '4:3,3'.\n" + kTableHint},
        {{"-T", "4:2-3,3-5"}, "Cannot make the table '4:2-3,3-5'.\n" + kTableHint},
        {{"-m", "direct", "-T", "4"}, "Cannot make a table with the direct method.\n"},
        {{"-m", "mayer", "-T", "4"}, "Cannot use method 'mayer'.\n"},
        {{"-T", "4", "-e", "0"}, "Cannot reach error '0'.\n"},
        {{"-T", "4", "-N", "0"}, "Cannot run '0' shots.\n"},
        {{"-T", "4", "-N", "10k"},
         "Cannot run '10k' configurations: the tree method reads -N as digits alone; write 10000 "
         "for 10k.\n"},
        {{"-T", "4", "-j", "0"}, "Cannot use '0' threads.\n"},
    };
    for (const auto& c : cases) {
        Args args = {"-c"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 255) << command_line(kBinary, args);
        EXPECT_EQ(o.out, "") << command_line(kBinary, args);
        EXPECT_EQ(o.err, c.err) << command_line(kBinary, args);
    }
    // The order argument of the direct method still reads 2-10 as 2.
    const Outcome two = run({"-c", "-s", "1", "-N", "1000", "2-10"});
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.out, "B2=2.094395 +- 0.000000= (1.000000 +- 0.000000)(b2)^1\n");
}

}  // namespace
