// The status line's text for known moments of a run, its width at the
// extremes, and the redrawing rhythm and wiping seen in what reaches the
// terminal.
#include "run/status_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace quorbel::run {
namespace {

struct moment {
    std::int64_t done;
    std::int64_t asked;
    double elapsed;
    std::int64_t done_at_start;
    const char* want;
};

TEST(FormatStatus, KnownMoments) {
    const std::vector<moment> cases = {
        {0, 1000000, 0.0, 0, "0 / 1.00M samples  0.0%  --/s  -- left"},
        {0, 1000000, 5.0, 0, "0 / 1.00M samples  0.0%  --/s  -- left"},
        {250000, 1000000, 10.0, 0, "250k / 1.00M samples  25.0%  25.0k/s  30s left"},
        {1234567, 10000000, 27.0, 0, "1.23M / 10.0M samples  12.3%  45.7k/s  3m11s left"},
        // Cut, never rounded up: 99999 of 100000 is not yet 100%.
        {99999, 100000, 1.0, 0, "99999 / 100k samples  99.9%  99.9k/s  0s left"},
        {999999, 1000000, 1.0, 0, "999k / 1.00M samples  99.9%  999k/s  0s left"},
        {100000, 100000, 8.0, 0, "100k / 100k samples  100.0%  12.5k/s  0s left"},
        // A slow method: tenths of a sample a second and days to go.
        {3, 1000000, 10.0, 0, "3 / 1.00M samples  0.0%  0.3/s  38d13h left"},
        {60, 100, 60.0, 0, "60 / 100 samples  60.0%  1.0/s  40s left"},
        {7200, 10800, 7200.0, 0, "7200 / 10800 samples  66.6%  1.0/s  1h00m left"},
        // Resumed at 900k: only the 100k of this process count for the rate.
        {1000000, 2000000, 100.0, 900000, "1.00M / 2.00M samples  50.0%  1.00k/s  16m40s left"},
        {900000, 2000000, 100.0, 900000, "900k / 2.00M samples  45.0%  --/s  -- left"},
        // Nothing asked (an open-ended run): only the count and the rate.
        {5000, 0, 2.0, 0, "5000 samples  2.50k/s"},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 1.0, 0,
         "9.22E / 9.22E samples  100.0%  9.22E/s  0s left"},
    };
    for (const auto& m : cases)
        EXPECT_EQ(format_status(m.done, m.asked, m.elapsed, m.done_at_start), m.want)
            << m.done << " of " << m.asked << " after " << m.elapsed << " s";
}

TEST(FormatStatus, StaysUnder80ColumnsAtTheExtremes) {
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    const std::vector<moment> cases = {
        {1, top, 1e300, 0, ""},
        {1, top, 1e-300, 0, ""},
        {top, 1, 1e-300, 0, ""},
        {-5, -5, -1.0, -5, ""},
        {1, top, 0.5, 0, ""},
        {top - 1, top, 1e18, 0, ""},
        {1, top, std::numeric_limits<double>::quiet_NaN(), 0, ""},
    };
    for (const auto& m : cases) {
        const std::string text = format_status(m.done, m.asked, m.elapsed, m.done_at_start);
        EXPECT_LT(text.size(), 80u) << text;
    }
    EXPECT_EQ(format_status(1, top, 1e-9), "1 / 9.22E samples  0.0%  999M/s  >99999d left");
}

// What a status line writes, read back from a temporary file.
class Drawn : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override { std::fclose(file_); }
    std::string contents() {
        std::fflush(file_);
        std::rewind(file_);
        std::string s;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
            s += static_cast<char>(c);
        return s;
    }
    std::FILE* file_ = nullptr;
};

TEST_F(Drawn, RedrawsAtMostOnceAnIntervalAndWipesAtTheEnd) {
    {
        status_line line(file_, 0.25);
        EXPECT_TRUE(line.update(1, 10, 0.0));
        EXPECT_FALSE(line.update(2, 10, 0.1));
        EXPECT_FALSE(line.update(3, 10, 0.249));
        EXPECT_TRUE(line.update(4, 10, 0.25));
        EXPECT_TRUE(line.update(10, 10, 0.5));
        line.clear();
        EXPECT_TRUE(line.update(10, 10, 0.6)) << "the first drawing after a wipe is at once";
    }
    const std::string first = "1 / 10 samples  10.0%  --/s  -- left";
    const std::string second = "4 / 10 samples  40.0%  16.0/s  0s left";
    const std::string third = "10 / 10 samples  100.0%  20.0/s  0s left";
    const std::string fourth = "10 / 10 samples  100.0%  16.6/s  0s left";
    // Each line is longer than the one before it, so none needs blanks
    // after it; each wipe blanks the widest line drawn since the last.
    const std::string want = "\r" + first + "\r" + second + "\r" + third + "\r" +
                             std::string(third.size(), ' ') + "\r" + "\r" + fourth + "\r" +
                             std::string(fourth.size(), ' ') + "\r";
    EXPECT_EQ(contents(), want);
}

TEST_F(Drawn, AShorterLineBlanksTheTailOfTheLongerOne) {
    status_line line(file_, 0.0);
    line.update(50000, 100000, 10.0);
    line.update(100000, 100000, 20.0);
    const std::string longer = format_status(50000, 100000, 10.0);
    const std::string shorter = format_status(100000, 100000, 20.0);
    ASSERT_LT(shorter.size(), longer.size());
    EXPECT_EQ(contents(),
              "\r" + longer + "\r" + shorter + std::string(longer.size() - shorter.size(), ' '));
}

TEST(StatusLine, DrawsNothingWithoutATerminal) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(terminal_or_null(f), nullptr);
    status_line line(terminal_or_null(f));
    EXPECT_FALSE(line.update(1, 2, 1.0));
    line.clear();
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

}  // namespace
}  // namespace quorbel::run

namespace {

// A run with a target: the estimate, and the time left from the running
// error, which falls as 1/sqrt(N).
TEST(StatusLineTarget, TimeLeftFromTheRunningError) {
    using quorbel::run::seconds_to_target;
    // Error 2 % after 1000 samples at 100/s: 4000 samples for 1 %, 3000 more.
    EXPECT_DOUBLE_EQ(seconds_to_target(1000, 0.02, 0.01, 100), 30.0);
    EXPECT_DOUBLE_EQ(seconds_to_target(1000, 0.01, 0.01, 100), 0.0);
    EXPECT_DOUBLE_EQ(seconds_to_target(1000, 0.005, 0.01, 100), 0.0);
    EXPECT_EQ(seconds_to_target(1000, INFINITY, 0.01, 100), -1);
    EXPECT_EQ(seconds_to_target(0, 0.02, 0.01, 100), -1);
    EXPECT_EQ(seconds_to_target(1000, 0.02, 0.01, 0), -1);
    EXPECT_EQ(quorbel::run::format_status(1000, 0, 10, 0, "B4/b2^3 = 0.2857(12)", 30),
              "1000 samples  100.0/s  B4/b2^3 = 0.2857(12)  30s left");
    EXPECT_EQ(quorbel::run::format_status(1000, 0, 10, 0, "B4/b2^3 = 0.2857(12)", -1),
              "1000 samples  100.0/s  B4/b2^3 = 0.2857(12)  -- left");
    // A fixed count keeps its own time left, the estimate after it.
    EXPECT_EQ(quorbel::run::format_status(1000, 2000, 10, 0, "B4/b2^3 = 0.2857(12)", -1),
              "1000 / 2000 samples  50.0%  100.0/s  10s left  B4/b2^3 = 0.2857(12)");
}

}  // namespace
