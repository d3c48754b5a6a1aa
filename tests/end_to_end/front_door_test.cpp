// What a new user meets first, end to end: the warnings where a value was not
// read as typed or a result cannot carry its error, the hints towards the
// tree method, a checkpoint resumed alone or read without computing, and the
// error in the concise notation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"

namespace {

using namespace quorbel::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FrontDoor : public TempFolderTest {
  protected:
    FrontDoor() : TempFolderTest("quorbel-door") {}
};

nlohmann::json json_of(const std::string& text) {
    return nlohmann::json::parse(text, nullptr, false);
}

const std::string kHint =
    "Hint: -m tree computes orders 2 to 128 in dimensions 1 to 128, e.g. quorbel -m tree ";

// Each warning is a line on standard error before the run, and the run is
// the one the values as read ask for: its output is that of the plain
// spelling, byte for byte.
TEST(Warnings, SayWhatWasReadAndLeaveTheRunAsItIs) {
    const struct {
        Args args;
        Args plain;  // the same run, typed as read
        std::string err;
    } cases[] = {
        {{"-c", "-s", "5", "-N", "1e8", "3"},
         {"-c", "-s", "5", "-N", "1", "3"},
         "Warning: -N '1e8' was read as 1, up to 'e'; write 100000000 for 1e8.\n"},
        {{"-c", "-N", "1_000_000", "2"},
         {"-c", "-N", "1", "2"},
         "Warning: -N '1_000_000' was read as 1, up to '_'; write 1000000 for 1_000_000.\n"},
        {{"-c", "-N", "1,000", "2"},
         {"-c", "-N", "1", "2"},
         "Warning: -N '1,000' was read as 1, up to ','; write 1000 for 1,000.\n"},
        {{"-c", "-N", "10k", "2"},
         {"-c", "-N", "10", "2"},
         "Warning: -N '10k' was read as 10, up to 'k'; write 10000 for 10k.\n"},
        {{"-c", "-N", "2.5M", "2"},
         {"-c", "-N", "2", "2"},
         "Warning: -N '2.5M' was read as 2, up to '.'; write 2500000 for 2.5M.\n"},
        {{"-c", "-s", "7", "-N", "4.9", "3"},
         {"-c", "-s", "7", "-N", "4", "3"},
         "Warning: -N '4.9' was read as 4, up to '.'; only whole decimal numbers are read.\n"},
        {{"-c", "-s", "1e3", "-N", "500", "3"},
         {"-c", "-s", "1", "-N", "500", "3"},
         "Warning: -s '1e3' was read as 1, up to 'e'; write 1000 for 1e3.\n"},
        {{"-c", "-s", "abc", "-s", "3", "-N", "500", "3"},
         {"-c", "-s", "3", "-N", "500", "3"},
         "Warning: -s 'abc' holds no number and was not read.\n"},
        {{"-c", "-j", "2x", "-s", "3", "-N", "500", "3"},
         {"-c", "-j", "2", "-s", "3", "-N", "500", "3"},
         "Warning: -j '2x' was read as 2, up to 'x'; only whole decimal numbers are read.\n"},
        {{"-c", "-m", "tree", "-d", "2d", "-s", "1", "-N", "500", "3"},
         {"-c", "-m", "tree", "-d", "2", "-s", "1", "-N", "500", "3"},
         "Warning: -d '2d' was read as 2, up to 'd'; only whole decimal numbers are read.\n"},
        // Two oddities, in the order typed; the order's own after the options'.
        {{"-c", "-s", "1x", "-N", "1e3", "3e0"},
         {"-c", "-s", "1", "-N", "1", "3"},
         "Warning: -s '1x' was read as 1, up to 'x'; only whole decimal numbers are read.\n"
         "Warning: -N '1e3' was read as 1, up to 'e'; write 1000 for 1e3.\n"
         "Warning: the order '3e0' was read as 3, up to 'e'; only whole decimal numbers are "
         "read.\n"},
        // Arguments after the order, named.
        {{"-c", "-s", "1", "-N", "500", "3", "-N", "100000000", "-c"},
         {"-c", "-s", "1", "-N", "500", "3"},
         "Warning: '-N' '100000000' '-c' after the order are not read; options go before the "
         "order.\n"},
        // Bytes that would break the line are written as \xhh.
        {{"-c", "-N", "300", "2", "a\nb\xE9"},
         {"-c", "-N", "300", "2"},
         "Warning: 'a\\x0ab\\xe9' after the order is not read; options go before the order.\n"},
        {{"-c", "-N", "3\t", "2"},
         {"-c", "-N", "3", "2"},
         "Warning: -N '3\\x09' was read as 3; only whole decimal numbers are read.\n"},
        {{"-c", "-s", "1", "-N", "500", "3", ""},
         {"-c", "-s", "1", "-N", "500", "3"},
         "Warning: '' after the order is not read; options go before the order.\n"},
    };
    for (const auto& c : cases) {
        const Outcome got = run(c.args);
        const Outcome plain = run(c.plain);
        const std::string name = command_line(kBinary, c.args);
        EXPECT_EQ(got.out, plain.out) << name;
        EXPECT_EQ(got.status, plain.status) << name;
        // The warnings of the values read come before those of the result.
        EXPECT_EQ(got.err, c.err + plain.err) << name;
    }
}

// A command line that is refused gets its message alone: no warning about a
// value of a run that does not happen.
TEST(Warnings, NoneForARefusedCommandLine) {
    EXPECT_EQ(run({"-c", "-N", "1e8", "7"}).err,
              "Cannot compute '7' coefficient.\n" + kHint + "-e 0.01 7.\n");
    EXPECT_EQ(run({"-c", "-N", "1e8", "-s", "99999999999", "3", "x"}).err,
              "Cannot use seed '99999999999'.\n");
}

// A result whose bar cannot carry its error says so, after the run, in
// either mode; a run that can carry it says nothing.
TEST(Warnings, ResultsThatCannotCarryTheirError) {
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"-s", "1", "-N", "1000", "5"},
         "Warning: 3 of the 5 diagrams of non-zero coefficient had no hit in 1000 shots; the "
         "error bar leaves out their error: run more shots.\n"},
        {{"-s", "1", "-N", "1", "6"},
         "Warning: 23 of the 23 diagrams of non-zero coefficient had no hit in 1 shots; the error "
         "bar leaves out their error: run more shots.\n"},
        {{"-s", "1", "-N", "100000", "5"}, ""},
        {{"-s", "1", "-N", "1000", "4"}, ""},
        {{"-m", "tree", "-s", "2", "-N", "150", "6"},
         "Warning: only 150 configurations; the standard error of fewer than 300 is not to be "
         "trusted: run more.\n"},
        {{"-m", "tree", "-s", "3", "-N", "5", "9"},
         "Warning: no configuration had S != 0, so the result and its error of 0 say nothing: "
         "run more configurations.\n"},
        // At six points in 3D the control graphs give a value without S != 0.
        // Three configurations are one group: no scatter, so no error at all.
        {{"-m", "tree", "-s", "4", "-N", "3", "6"},
         "Warning: only 3 configurations, one group, whose scatter is unknown: without an error "
         "the value says nothing: run more.\n"},
        {{"-m", "tree", "-s", "4", "-N", "1", "4"},
         "Warning: only 1 configuration, one group, whose scatter is unknown: without an error "
         "the value says nothing: run more.\n"},
        {{"-m", "tree", "-s", "1", "-N", "300", "4"}, ""},
        {{"-m", "tree", "-s", "1", "-N", "10", "2"}, ""},  // order 2 is exact
    };
    for (const auto& c : cases) {
        for (const bool silent : {false, true}) {
            Args args = c.args;
            if (silent) args.insert(args.begin(), "-c");
            const Outcome got = run(args);
            EXPECT_EQ(got.status, 0) << command_line(kBinary, args);
            EXPECT_EQ(got.err, c.err) << command_line(kBinary, args);
        }
    }
}

// The hints follow the direct method's refusals that the tree method would
// run, with the refusal's own message and status as they were.
TEST(Hints, LeadToTheTreeMethod) {
    const struct {
        Args args;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-c", "7"}, "", "Cannot compute '7' coefficient.\n" + kHint + "-e 0.01 7.\n"},
        {{"-c", "16"}, "", "Cannot compute '16' coefficient.\n" + kHint + "-e 0.01 16.\n"},
        {{"-c", "12x"}, "", "Cannot compute '12x' coefficient.\n" + kHint + "-e 0.01 12.\n"},
        {{"-c", "129"}, "", "Cannot compute '129' coefficient.\n"},
        {{"-c", "1"}, "", "Cannot compute '1' coefficient.\n"},
        {{"-c", "x"}, "", "Cannot compute 'x' coefficient.\n"},
        {{"-c", "-m", "tree", "129"},
         "",
         "Cannot compute '129' coefficient.\n"
         "Hint: -m tree computes orders 2 to 128 in dimensions 1 to 128.\n"},
        {{"-c", "-d", "2", "4"},
         "",
         "Cannot use dimension '2': the direct method works in 3 only.\n" + kHint +
             "-d 2 -e 0.01 4.\n"},
        {{"-c", "-d", "16", "6"},
         "",
         "Cannot use dimension '16': the direct method works in 3 only.\n" + kHint +
             "-d 16 -e 0.01 6.\n"},
        {{"-c", "-d", "0", "6"},
         "",
         "Cannot use dimension '0': the direct method works in 3 only.\n"},
    };
    for (const auto& c : cases) {
        const Outcome got = run(c.args);
        EXPECT_EQ(got.out, c.out) << command_line(kBinary, c.args);
        EXPECT_EQ(got.err, c.err) << command_line(kBinary, c.args);
        EXPECT_EQ(got.status, 255) << command_line(kBinary, c.args);
    }
}

// -r FILE alone: the method, order, dimension, seed and target come from the
// checkpoint, and the run ends as the one never stopped.
TEST_F(FrontDoor, ResumeFromTheCheckpointAlone) {
    const std::string ck = path("tree.ck");
    const Args ask = {"-m", "tree", "-d", "2", "-s", "11", "-e", "0.01", "6"};
    const Outcome whole = run(ask);
    ASSERT_EQ(whole.status, 0) << whole.err;
    // Stopped after its first unit: on one thread, most of the run is ahead.
    Args first = {"-j", "1", "-o", ck};
    first.insert(first.end(), ask.begin(), ask.end());
    Child child(first);
    ASSERT_TRUE(child.wait_until(progress_at(0), kRunLimit)) << child.err();
    child.send(SIGINT);
    const Outcome stopped = child.finish();
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    ASSERT_TRUE(fs::exists(ck)) << stopped.err;
    const Outcome resumed = run({"-r", ck});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out, whole.out);
    EXPECT_EQ(resumed.err, "");
    // Done: resumed alone again, it ends where it met its target.
    EXPECT_EQ(run({"-r", ck}).out, whole.out);
    // What the command line gives must agree with the checkpoint.
    EXPECT_EQ(run({"-c", "-m", "direct", "-r", ck}).err,
              "Cannot resume from '" + ck + "': checkpoint is of another method.\n");
    EXPECT_EQ(run({"-c", "-d", "3", "-r", ck}).err,
              "Cannot resume from '" + ck + "': checkpoint is of another dimension.\n");
    EXPECT_EQ(run({"-c", "-s", "12", "-r", ck}).err,
              "Cannot resume from '" + ck + "': checkpoint is of another seed.\n");
    // A file that is no checkpoint: the banner, then the reason.
    const Outcome missing = run({"-r", path("none.ck")});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.err,
              "Cannot resume from '" + path("none.ck") + "': No such file or directory.\n");
    EXPECT_EQ(missing.out.find("QUORBEL.- "), 0u) << missing.out;
}

// -p FILE prints the result the checkpoint holds, with its JSON, computes
// nothing and leaves the file as it was: for a run with a target (done or
// stopped) and for one of a fixed count.
TEST_F(FrontDoor, ReadACheckpointWithoutComputing) {
    const std::string done = path("done.ck");
    const Outcome target = run({"-c", "-s", "9", "-e", "0.05", "-o", done, "5"});
    ASSERT_EQ(target.status, 0);
    const std::string before = bytes_of(done);
    EXPECT_EQ(run({"-c", "-p", done}).out, target.out);
    EXPECT_EQ(bytes_of(done), before);
    const Outcome json = run({"-p", done, "-J", "-"});
    const nlohmann::json j = json_of(json.out);
    ASSERT_FALSE(j.is_discarded()) << json.out;
    EXPECT_EQ(j["target_relative_error"], 0.05);
    // The shots' covariance was not counted by a run without -J.
    nlohmann::json want = json_of(run({"-s", "9", "-e", "0.05", "-J", "-", "5"}).out)["result"];
    want["covariance_standard_error"] = nullptr;
    want["concise_covariance_b2"] = nullptr;
    EXPECT_EQ(j["result"], want);

    // Stopped far from its target: the estimate so far, at the samples saved.
    const std::string part = path("part.ck");
    Child child({"-m", "tree", "-s", "4", "-e", "0.0001", "-o", part, "7"});
    // Its first progress line: a first unit is in.
    ASSERT_TRUE(child.wait_until(progress_at(0), kRunLimit)) << child.err();
    child.send(SIGTERM);
    ASSERT_EQ(child.finish().status, 128 + SIGTERM);
    const std::string saved = bytes_of(part);
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome read = run({"-p", part, "-J", "-"});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(read.status, 0) << read.err;
    const nlohmann::json r = json_of(read.out);
    ASSERT_FALSE(r.is_discarded()) << read.out;
    EXPECT_EQ(r["method"], "tree");
    EXPECT_EQ(r["order"], 7);
    EXPECT_GT(r["samples_done"].get<long long>(), 0);
    EXPECT_EQ(bytes_of(part), saved);
    EXPECT_EQ(run({"-c", "-p", part}).out, run({"-c", "-p", part, "-j", "3"}).out);

    // A run of a fixed count: -p shows the state saved, and -N changes nothing.
    const std::string fixed = path("fixed.ck");
    ASSERT_EQ(run({"-c", "-s", "5", "-N", "200000", "-o", fixed, "4"}).status, 0);
    const Outcome shown = run({"-c", "-p", fixed});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out.rfind("B4=", 0), 0u) << shown.out;
    EXPECT_EQ(run({"-c", "-p", fixed, "-N", "10"}).out, shown.out);
}

// -p of a checkpoint saved before any unit was done (a stop in the first
// unit of order 16) says at once that it holds nothing to report: it never
// runs the units that the checkpoint lacks, prints no result, and leaves the
// file as it was.
TEST_F(FrontDoor, ReadingACheckpointOfNoUnitComputesNothing) {
    const std::string ck = path("none.ck");
    Child child({"-c", "-m", "tree", "-s", "2", "-j", "1", "-o", ck, "16"});
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (!fs::exists(ck) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(fs::exists(ck));
    child.send(SIGTERM);
    ASSERT_EQ(child.finish().status, 128 + SIGTERM);
    const std::string saved = bytes_of(ck);
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome read = run({"-c", "-p", ck});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(read.status, 255);
    EXPECT_EQ(read.out, "");
    EXPECT_EQ(read.err,
              "Cannot resume from '" + ck + "': checkpoint holds no completed samples yet.\n");
    EXPECT_EQ(bytes_of(ck), saved);
}

// With a target, the verbose report adds B_n/b2^(n-1) with its standard
// error in the concise notation, the same string as the JSON's.
TEST(Concise, VerboseLineAndJsonAgree) {
    for (const Args& ask :
         {Args{"-s", "9", "-e", "0.05", "5"}, Args{"-m", "tree", "-s", "3", "-e", "0.05", "6"},
          Args{"-m", "tree", "-d", "5", "-s", "3", "-e", "0.05", "4"}}) {
        const Outcome text = run(ask);
        Args json_args = ask;
        json_args.insert(json_args.begin(), {"-J", "-"});
        const nlohmann::json j = json_of(run(json_args).out);
        ASSERT_FALSE(j.is_discarded());
        const std::string order = ask.back();
        const std::string line = "B" + order + "/b2^" + std::to_string(std::stoi(order) - 1) +
                                 " = " + j["result"]["concise_b2"].get<std::string>() + "\n";
        EXPECT_NE(text.out.find("(b2)^" + std::to_string(std::stoi(order) - 1) + "\n" + line),
                  std::string::npos)
            << text.out;
        EXPECT_GT(j["b2"].get<double>(), 0.0);
    }
    // Dimensions other than 3 print b2's value.
    EXPECT_NE(run({"-m", "tree", "-d", "5", "-s", "3", "-N", "1000", "4"}).out.find("\nb2 = "),
              std::string::npos);
    // A run of a fixed count prints the lines it always did.
    EXPECT_EQ(run({"-s", "9", "-N", "1000", "5"}).out.find("/b2^"), std::string::npos);
}

}  // namespace

namespace {

// A run of the binary on a pseudo-terminal of its own: both of its streams
// as the terminal shows them (a newline as "\r\n"), read as they come, so
// that a test signals the run once it shows what the test needs.
class Terminal {
  public:
    explicit Terminal(const Args& args) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const char* name = ::ptsname(master_);
        if (name == nullptr) return;
        const std::string terminal = name;
        std::vector<std::string> strings{kBinary};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : strings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();  // the terminal becomes the run's controlling terminal
            const int fd = ::open(terminal.c_str(), O_RDWR);
            if (fd < 0) _exit(127);
            for (int to = 0; to < 3; ++to)
                ::dup2(fd, to);
            struct sigaction action {};
            sigemptyset(&action.sa_mask);
            action.sa_handler = SIG_DFL;
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGTERM, &action, nullptr);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(kBinary.c_str(), argv.data());
            _exit(127);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    bool started() const { return pid_ > 0; }
    void send(int signal) const {
        if (pid_ > 0) ::kill(pid_, signal);
    }

    // Reads until `ready` holds for all the run has shown, the run has closed
    // the terminal, or `limit` has passed; whether `ready` holds.
    template <class Ready>
    bool read_until(Ready ready, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ready(text_) && !closed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd in{master_, POLLIN, 0};
            if (::poll(&in, 1, static_cast<int>(std::min<long long>(left.count(), 100))) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                text_.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                closed_ = true;  // EIO: no process has the terminal open any more
            }
        }
        return ready(text_);
    }

    // All the run shows until it ends.
    const std::string& finish() {
        if (!read_until([](const std::string&) { return false; }, kRunLimit) && !closed_) {
            ADD_FAILURE() << "the run did not end within " << kRunLimit.count() << " min";
        }
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return text_;
    }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string text_;
    bool closed_ = false;
};

// Whether the terminal shows at least `count` drawings of the status line.
auto status_lines(int count) {
    return [count](const std::string& text) {
        int drawn = 0;
        for (std::size_t at = 0; (at = text.find(" samples  ", at)) != std::string::npos; ++at)
            ++drawn;
        return drawn >= count;
    };
}

// The status lines a terminal was shown, each without the blanks drawn over
// the tail of a longer one before it.
std::vector<std::string> drawn_status_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; (at = text.find("\r", at)) != std::string::npos;) {
        const std::size_t end = text.find_first_of("\r\n", at + 1);
        std::string line = text.substr(at + 1, end - at - 1);
        line.erase(line.find_last_not_of(' ') + 1);
        at = end == std::string::npos ? text.size() : end;
        if (line.find(" samples  ") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// Whether the line holds `label` and then an estimate in the concise form,
// 0.0123(45) or -0.0123(45).
bool shows_an_estimate(const std::string& line, const std::string& label) {
    std::size_t at = line.find(label);
    if (at == std::string::npos) return false;
    at += label.size();
    if (at < line.size() && line[at] == '-') ++at;
    if (line.compare(at, 2, "0.") != 0) return false;
    const auto digits = [&](std::size_t from) {
        std::size_t to = from;
        while (to < line.size() && line[to] >= '0' && line[to] <= '9')
            ++to;
        return to;
    };
    const std::size_t value_end = digits(at + 2);
    if (value_end == at + 2 || value_end >= line.size() || line[value_end] != '(') return false;
    const std::size_t error_end = digits(value_end + 1);
    return error_end > value_end + 1 && error_end < line.size() && line[error_end] == ')';
}

}  // namespace

// On a terminal, the status line of a run with a target shows the estimate
// with its error and a finite time left to the target, redrawn in place.
TEST(StatusLine, ShowsTheEstimateAndTheTimeToTheTarget) {
    Terminal run({"-c", "-m", "tree", "-s", "1", "-e", "0.0001", "-j", "2", "7"});
    if (!run.started()) GTEST_SKIP() << "no pseudo-terminal";
    // Stopped once the line has been drawn and redrawn.
    EXPECT_TRUE(run.read_until(status_lines(2), kRunLimit));
    run.send(SIGINT);
    const std::string text = run.finish();
    const std::vector<std::string> lines = drawn_status_lines(text);
    const int drawn = static_cast<int>(lines.size());
    for (const std::string& line : lines) {
        // Early estimates of a few groups may have either sign.
        EXPECT_TRUE(shows_an_estimate(line, "  B7/b2^6 = ")) << line;
        EXPECT_NE(line.find(")  "), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 5), " left") << line;
        EXPECT_EQ(line.find("--"), std::string::npos) << line;
        EXPECT_EQ(line.find(">99999d"), std::string::npos) << line;
        EXPECT_LT(line.size(), 80u) << line;
    }
    EXPECT_GE(drawn, 2) << text;
    EXPECT_NE(text.find("Stopped after "), std::string::npos) << text;
}

// A tree run of a count shows on a terminal, without -o, -J or -e, the
// samples done of those asked, the fraction, the rate, the time left and the
// estimate so far.
TEST(StatusLine, ShowsTheFractionAndTheTimeLeftOfACount) {
    Terminal run({"-c", "-m", "tree", "-s", "1", "-N", "100000000000", "-j", "2", "7"});
    if (!run.started()) GTEST_SKIP() << "no pseudo-terminal";
    // Stopped once the line has been drawn and redrawn.
    EXPECT_TRUE(run.read_until(status_lines(2), kRunLimit));
    run.send(SIGINT);
    const std::string text = run.finish();
    const std::vector<std::string> lines = drawn_status_lines(text);
    const int drawn = static_cast<int>(lines.size());
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(" / 100G samples  0."), std::string::npos) << line;
        EXPECT_NE(line.find("%  "), std::string::npos) << line;
        EXPECT_NE(line.find("/s  "), std::string::npos) << line;
        EXPECT_NE(line.find(" left  "), std::string::npos) << line;
        EXPECT_TRUE(shows_an_estimate(line, "  B7/b2^6 = ")) << line;
        EXPECT_EQ(line.find("--"), std::string::npos) << line;
        EXPECT_LT(line.size(), 80u) << line;
    }
    EXPECT_GE(drawn, 1) << text;
}

// A table of counts shows the configurations its entries have done of all
// they ask for, the fraction, the rate and the time left: not its units.
TEST(StatusLine, ATableShowsItsEntriesConfigurationsAndTheTimeLeft) {
    Terminal run({"-c", "-T", "4-6", "-N", "100000000", "-s", "1", "-j", "2"});
    if (!run.started()) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_TRUE(run.read_until(status_lines(2), kRunLimit));
    run.send(SIGINT);
    const std::string text = run.finish();
    const std::vector<std::string> lines = drawn_status_lines(text);
    const int drawn = static_cast<int>(lines.size());
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(" / 300M samples  "), std::string::npos) << line;
        EXPECT_NE(line.find("%  "), std::string::npos) << line;
        EXPECT_NE(line.find("/s  "), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 5), " left") << line;
        EXPECT_EQ(line.find("--"), std::string::npos) << line;
    }
    EXPECT_GE(drawn, 2) << text;
}

// While the direct method's percentages print on the terminal the status
// line stays off, so the two never share a line: between the seed line and
// the stop, only percentages.
TEST(StatusLine, NeverSharesALineWithTheProgress) {
    Terminal run({"-s", "1", "-e", "0.0001", "-j", "2", "6"});
    if (!run.started()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_TRUE(run.read_until(
        [](const std::string& text) { return text.find("0% \r") != std::string::npos; },
        kRunLimit));
    // The same run in silent mode, started later, has drawn its status line
    // twice: this one has run as long, and would have drawn it by now.
    Terminal silent({"-c", "-s", "1", "-e", "0.0001", "-j", "2", "6"});
    ASSERT_TRUE(silent.read_until(status_lines(2), kRunLimit));
    run.send(SIGINT);
    silent.send(SIGINT);
    const std::string text = run.finish();
    silent.finish();
    const std::size_t from = text.find("Random seed 1.\r\n");
    const std::size_t to = text.find("Stopped after ");
    ASSERT_NE(from, std::string::npos) << text;
    ASSERT_NE(to, std::string::npos) << text;
    const std::string progress = text.substr(from + 16, to - from - 16);
    long next = 0;
    std::size_t at = 0;
    for (; at < progress.size(); ++next) {
        const std::string want = std::to_string(next) + "% \r";
        if (progress.compare(at, want.size(), want) != 0) break;
        at += want.size();
    }
    EXPECT_GT(next, 0) << progress;
    EXPECT_EQ(at, progress.size()) << "not a percentage: " << progress.substr(at);
}

// A verbose tree run on a terminal shows its status line, with the rate and
// the time left to its target, in place of the percentages, which a run with
// a target cannot fill; the banner, the seed line and the report stay.
TEST(StatusLine, AVerboseTreeRunShowsItInPlaceOfThePercentages) {
    Terminal run({"-m", "tree", "-s", "1", "-e", "0.0001", "-j", "2", "7"});
    if (!run.started()) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_TRUE(run.read_until(status_lines(2), kRunLimit));
    run.send(SIGINT);
    const std::string text = run.finish();
    EXPECT_NE(text.find("Random seed 1.\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("0% \r"), std::string::npos) << text;
    EXPECT_NE(text.find("/s  B7/b2^6 = "), std::string::npos) << text;
    EXPECT_NE(text.find(" left"), std::string::npos) << text;
    EXPECT_NE(text.find("Stopped after "), std::string::npos) << text;
}
