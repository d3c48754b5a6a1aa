// Hostile and unlucky files, names and signals end to end: an option
// combination that would overwrite the checkpoint, a disk that fills or a
// file-size limit that falls before the end of a run, stops at high orders,
// two runs on one checkpoint, symbolic links, hang-ups, lost output, stale
// temporaries and empty names, a pipe with no reader, reports of nothing,
// files -o would replace, forged tables and tallies. Each case failed before
// the checks it shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "run/bytes.hpp"
#include "run/checkpoint_file.hpp"
#include "support/child_process.hpp"

namespace {

using namespace quorbel::testing;
namespace fs = std::filesystem;

class HostileRuns : public TempFolderTest {
  protected:
    HostileRuns() : TempFolderTest("quorbel-hostile") {}
    void TearDown() override {
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
        TempFolderTest::TearDown();
    }

    // A folder on a file system of `size` bytes of its own, or "" where no
    // file system can be mounted (without the privilege to).
    std::string small_disk(const char* size) {
        mount_ = path("disk");
        fs::create_directory(mount_);
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, options.c_str()) != 0) return "";
        mounted_ = true;
        return mount_;
    }

    std::string mount_;
    bool mounted_ = false;
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Fills the file system that holds `folder` until a write fails.
void fill(const std::string& folder) {
    std::FILE* f = std::fopen((folder + "/filler").c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
    // The last partial block.
    f = std::fopen((folder + "/filler2").c_str(), "w");
    if (f != nullptr) {
        while (std::fputc('x', f) != EOF && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
}

// Waits until the file exists; false after as long as a run may last.
bool appears(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (!exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    return exists(path);
}

std::string saved_in(const std::string& ck) {
    return "Stopped; the state of the run is saved in '" + ck + "'.\n";
}

// True when text ends with tail (a run's warnings and its account of a stop
// may come first).
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A reader of the named pipe at path whose pipe is full: the test's filler
// stays in it, so any document waits. The reader's descriptor, or -1.
int full_pipe_reader(const std::string& path) {
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return -1;
    const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::vector<char> block(4096, 'x');
    while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
    }
    const bool full = filler >= 0 && errno == EAGAIN;
    if (filler >= 0) ::close(filler);
    if (full) return reader;
    ::close(reader);
    return -1;
}

// True once the process pid holds the file at path open.
bool holds_open(pid_t pid, const std::string& path) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fds, ec)) {
        std::error_code link;
        if (fs::read_symlink(fd.path(), link) == path) return true;
    }
    return false;
}

// -J naming the checkpoint, by the same name or another, is refused before
// the run, and the checkpoint stays as it was.
TEST_F(HostileRuns, JsonOntoTheCheckpointIsRefused) {
    const std::string ck = path("run.ck");
    ASSERT_EQ(run({"-c", "-s", "1", "-N", "20000", "-o", ck, "4"}).status, 0);
    const std::string saved = bytes_of(ck);
    fs::create_symlink(ck, path("link.ck"));
    const struct {
        Args args;
        std::string json;
    } cases[] = {
        {{"-o", ck, "-J", ck}, ck},
        {{"-r", ck, "-J", ck}, ck},
        {{"-r", ck, "-J", path("./run.ck")}, path("./run.ck")},
        {{"-o", ck, "-J", path("link.ck")}, path("link.ck")},
        // A checkpoint not written yet: the same resolved path.
        {{"-o", path("new.ck"), "-J", path("sub/../new.ck")}, path("sub/../new.ck")},
    };
    fs::create_directory(path("sub"));
    for (const auto& c : cases) {
        Args args = {"-c", "-s", "1", "-N", "20000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("4");
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 255) << command_line(kBinary, args);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "Cannot write '" + c.json + "': it is the checkpoint of the run.\n");
        EXPECT_EQ(bytes_of(ck), saved);
        EXPECT_FALSE(exists(path("new.ck")));
    }
    EXPECT_EQ(run({"-c", "-r", ck, "4"}).status, 0);
}

// The final save fails on a full disk: the result line is printed whatever
// happens, then both failures with true messages, and status 1; the
// checkpoint keeps the first save, which resumes to the same result.
TEST_F(HostileRuns, AFullDiskAtTheEndKeepsTheResult) {
    const std::string disk = small_disk("64k");
    if (disk.empty()) GTEST_SKIP() << "no file system can be mounted here";
    const std::string shots = scaled(8000000);
    const Outcome whole = run({"-c", "-s", "3", "-N", shots, "-j", "2", "5"});
    const std::string ck = disk + "/run.ck";
    const std::string json = disk + "/run.json";
    Child child({"-c", "-s", "3", "-N", shots, "-j", "2", "-o", ck, "-J", json, "5"});
    ASSERT_TRUE(appears(ck));
    fill(disk);
    const Outcome o = child.finish();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, whole.out);
    EXPECT_TRUE(ends_with(o.err, "Cannot write the final checkpoint '" + ck +
                                     "': No space left on device; the result stands, and the "
                                     "checkpoint keeps an earlier state of the run.\n"
                                     "Cannot write '" +
                                     json + "': No space left on device.\n"))
        << o.err;
    fs::remove(disk + "/filler");
    fs::remove(disk + "/filler2");
    const Outcome resumed = run({"-c", "-r", ck, "-j", "3", "5"});
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(resumed.out, whole.out);
}

// The same under a file-size limit that falls after the first save (as
// `ulimit -f` lowered while the run goes on): EFBIG, never SIGXFSZ, for the
// checkpoint and for the JSON document.
TEST_F(HostileRuns, AFileSizeLimitAtTheEndKeepsTheResult) {
    const std::string shots = scaled(8000000);
    const Outcome whole = run({"-c", "-s", "3", "-N", shots, "-j", "2", "6"});
    const std::string ck = path("run.ck");
    const std::string json = path("run.json");
    const std::string messages = "Cannot write the final checkpoint '" + ck +
                                 "': File too large; the result stands, and the checkpoint "
                                 "keeps an earlier state of the run.\n"
                                 "Cannot write '" +
                                 json + "': File too large.\n";
    Child child({"-c", "-s", "3", "-N", shots, "-j", "2", "-o", ck, "-J", json, "6"});
    ASSERT_TRUE(appears(ck));
    // Standard error is a file too: the limit lets through these messages and
    // the warning before them (under 160 bytes). The final checkpoint of order
    // 6 with -J holds the sets of diagrams hit together, 471 bytes at the
    // fewest shots of any build, and falls above it.
    const auto bound = static_cast<rlim_t>(messages.size() + 160);
    const rlimit limit{bound, bound};
    ASSERT_EQ(::prlimit(child.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    const std::string first = bytes_of(ck);
    const Outcome o = child.finish();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, whole.out);
    EXPECT_TRUE(ends_with(o.err, messages)) << o.err;
    EXPECT_EQ(bytes_of(ck), first);
    EXPECT_EQ(run({"-c", "-r", ck, "6"}).out, whole.out);
}

// -J alone under a file-size limit from the start: the JSON write fails with
// EFBIG (status 1), the result line is printed.
TEST_F(HostileRuns, AJsonWriteUnderAFileSizeLimitIsAnError) {
    const Outcome whole = run({"-c", "-s", "4", "-N", "10000", "4"});
    const std::string json = path("run.json");
    Child child({"-c", "-s", "4", "-N", "10000", "-J", json, "4"}, Sink::capture, kBinary, 0, 200);
    const Outcome o = child.finish();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, whole.out);
    EXPECT_EQ(o.err, "Cannot write '" + json + "': File too large.\n");
}

// -J's folder is checked before the run, as -o's is.
TEST_F(HostileRuns, JsonFolderCheckedBeforeTheRun) {
    const std::string json = path("no/such/folder/x.json");
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome refused = run({"-c", "-s", "1", "-N", "300000000", "-J", json, "6"});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Cannot write '" + json + "': No such file or directory.\n");
}

// SIGINT at order 16 on four threads: the run exits within two seconds of
// the signal and resumes to the output of the run never stopped. The signal
// comes as the first units are under way, once the run has saved its start
// (its handlers are in place before), seconds before the run would end.
TEST_F(HostileRuns, StopWithinSecondsAtOrder16) {
    if (kSlowdown > 1) GTEST_SKIP() << "an order-16 unit takes minutes in this build";
    const Args run_args = {"-c", "-m", "tree", "-s", "1", "-N", "12288", "-j", "4"};
    Args whole_args = run_args;
    whole_args.push_back("16");
    const Outcome whole = run(whole_args);
    ASSERT_EQ(whole.status, 0);
    const std::string ck = path("run.ck");
    Args args = run_args;
    args.insert(args.end(), {"-o", ck, "16"});
    Child child(args);
    ASSERT_TRUE(appears(ck));
    child.send(SIGINT);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(child.wait_for(2s)) << "not stopped within two seconds";
    const Outcome o = child.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    EXPECT_EQ(o.status, 130);
    EXPECT_TRUE(ends_with(o.err, saved_in(ck))) << o.err;
    const Outcome resumed = run({"-c", "-m", "tree", "-r", ck, "-j", "4", "16"});
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(resumed.out, whole.out);
}

// At order 12 a stop abandons the units in progress and keeps those before:
// signalled once a tenth of the configurations is done, with nine tenths
// still ahead, the run always stops, and saves units.
TEST_F(HostileRuns, StopInsideUnitsKeepsTheCompletedPrefix) {
    const std::string configurations = scaled(131072);
    const Outcome whole =
        run({"-c", "-m", "tree", "-s", "2", "-N", configurations, "-j", "4", "12"});
    ASSERT_EQ(whole.status, 0);
    const std::string ck = path("run.ck");
    Child child({"-m", "tree", "-s", "2", "-N", configurations, "-j", "4", "-o", ck, "12"});
    ASSERT_TRUE(child.wait_until(progress_at(10), kRunLimit)) << child.err();
    child.send(SIGINT);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(child.wait_for(2s)) << "not stopped within two seconds";
    const Outcome o = child.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    EXPECT_EQ(o.status, 130);
    EXPECT_TRUE(ends_with(o.err, saved_in(ck))) << o.err;
    const nlohmann::json saved =
        nlohmann::json::parse(run({"-p", ck, "-J", "-"}).out, nullptr, false);
    ASSERT_FALSE(saved.is_discarded());
    EXPECT_GE(saved["samples_done"].get<long long>() * 10, std::stoll(configurations));
    EXPECT_EQ(run({"-c", "-m", "tree", "-r", ck, "-j", "2", "12"}).out, whole.out);
}

// A second run on a checkpoint in use is refused before it computes
// anything; the first goes on and saves as usual.
TEST_F(HostileRuns, TwoRunsOnOneCheckpoint) {
    const std::string ck = path("run.ck");
    const std::string shots = scaled(400000000);
    Child first({"-c", "-s", "6", "-N", shots, "-j", "2", "-o", ck, "6"});
    ASSERT_TRUE(appears(ck));
    fs::create_symlink(ck, path("link.ck"));
    for (const Args& second : {Args{"-c", "-s", "6", "-N", "1000", "-o", ck, "4"},
                               Args{"-c", "-r", ck, "6"}, Args{"-c", "-o", path("link.ck"), "4"}}) {
        const auto t0 = std::chrono::steady_clock::now();
        const Outcome o = run(second);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
        EXPECT_EQ(o.status, 1) << command_line(kBinary, second);
        EXPECT_EQ(o.out, "");
        const std::string named = second[second.size() - 2];
        EXPECT_EQ(o.err, "Cannot write the checkpoint '" + named + "': another run is using it.\n");
    }
    first.send(SIGINT);
    const Outcome o = first.finish();
    EXPECT_EQ(o.status, 130);
    EXPECT_TRUE(ends_with(o.err, saved_in(ck))) << o.err;
    // Once the first has ended, the checkpoint is free: a run on it gets
    // under way (its first progress line), and saves when stopped.
    Child again({"-r", ck, "6"});
    ASSERT_TRUE(again.wait_until(progress_at(0), kRunLimit)) << again.err();
    again.send(SIGTERM);
    const Outcome stopped = again.finish();
    EXPECT_EQ(stopped.status, 143);
    EXPECT_TRUE(ends_with(stopped.err, saved_in(ck))) << stopped.err;
}

// A symbolic link to a checkpoint stays a link: the saves go to its target.
TEST_F(HostileRuns, ASymlinkedCheckpointIsWrittenThrough) {
    fs::create_directory(path("store"));
    const std::string target = path("store/real.ck");
    const std::string link = path("link.ck");
    fs::create_symlink("store/real.ck", link);  // relative, and dangling at first
    const Outcome whole = run({"-c", "-s", "7", "-N", "300000", "5"});
    ASSERT_EQ(run({"-c", "-s", "7", "-N", "100000", "-o", link, "5"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_TRUE(fs::is_regular_file(target));
    const Outcome more = run({"-c", "-r", link, "-N", "300000", "5"});
    EXPECT_EQ(more.status, 0);
    EXPECT_EQ(more.out, whole.out);
    EXPECT_TRUE(fs::is_symlink(link));
    // The target holds the latest state: resumed by its own name, the run
    // has nothing left to do and prints the same.
    EXPECT_EQ(run({"-c", "-r", target, "5"}).out, whole.out);
}

// SIGHUP saves and stops like SIGTERM.
TEST_F(HostileRuns, HangUpSaves) {
    const std::string shots = scaled(40000000);
    const Outcome whole = run({"-c", "-s", "8", "-N", shots, "-j", "2", "6"});
    const std::string ck = path("run.ck");
    Child child({"-s", "8", "-N", shots, "-j", "2", "-o", ck, "6"});
    ASSERT_TRUE(child.wait_until(progress_at(1), kRunLimit)) << child.err();
    child.send(SIGHUP);
    const Outcome o = child.finish();
    ASSERT_EQ(o.status, 128 + SIGHUP);
    EXPECT_TRUE(ends_with(o.err, saved_in(ck))) << o.err;
    EXPECT_EQ(run({"-c", "-r", ck, "-j", "3", "6"}).out, whole.out);
}

// Standard output lost during a run with -o (a closed pipe, SIGPIPE
// ignored): the completed prefix is saved before the run ends.
TEST_F(HostileRuns, ALostOutputSaves) {
    const std::string shots = scaled(40000000);
    const Outcome whole = run({"-s", "9", "-N", shots, "6"});
    const std::string ck = path("run.ck");
    Child child({"-s", "9", "-N", shots, "-o", ck, "6"}, Sink::closed_pipe_no_sigpipe);
    const Outcome o = child.finish();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Cannot write the output: Broken pipe.\n");
    const std::string saved = bytes_of(ck);
    ASSERT_GT(saved.size(), 69u);
    // Units done: the first progress line came after the first unit.
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < 8; ++i)
        units |= static_cast<std::uint64_t>(static_cast<unsigned char>(saved[61 + i])) << (8 * i);
    EXPECT_GT(units, 0u);
    EXPECT_EQ(run({"-r", ck, "6"}).out, whole.out);
}

// A save removes the temporaries that killed saves of the same checkpoint
// left, and only those of writers that are gone.
TEST_F(HostileRuns, StaleTemporariesAreRemoved) {
    const std::string ck = path("run.ck");
    const std::string stale = path(".run.ck.tmp.99999999.0");
    const std::string alive = path(".run.ck.tmp." + std::to_string(::getpid()) + ".3");
    const std::string other = path(".other.ck.tmp.99999999.0");
    for (const std::string& p : {stale, alive, other})
        std::ofstream(p) << "half a checkpoint";
    ASSERT_EQ(run({"-c", "-s", "1", "-N", "20000", "-o", ck, "4"}).status, 0);
    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(alive)) << "a living writer's temporary is its own";
    EXPECT_TRUE(exists(other)) << "another checkpoint's temporary";
}

// Empty names are refused with status 255, and nothing is written.
TEST_F(HostileRuns, EmptyNamesAreRefused) {
    const std::string ck = path("run.ck");
    ASSERT_EQ(run({"-c", "-s", "1", "-N", "20000", "-o", ck, "4"}).status, 0);
    const struct {
        Args args;
        char letter;
    } cases[] = {
        {{"-o", ""}, 'o'},
        {{"-J", ""}, 'J'},
        {{"-r", ""}, 'r'},
        {{"-r", ck, "-o", ""}, 'o'},
    };
    const std::string saved = bytes_of(ck);
    for (const auto& c : cases) {
        Args args = {"-c", "-N", "1000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("4");
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 255) << command_line(kBinary, args);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, std::string("Cannot use an empty file name with -") + c.letter + ".\n");
    }
    EXPECT_EQ(bytes_of(ck), saved);
}

// A clock-seeded run says so in its JSON after a resume too.
TEST_F(HostileRuns, ClockSeedSurvivesAResume) {
    const std::string ck = path("run.ck");
    const std::string shots = scaled(40000000);
    // Stopped with most of its shots ahead, resumed to the end.
    Child child({"-N", shots, "-j", "2", "-o", ck, "6"});
    ASSERT_TRUE(child.wait_until(progress_at(1), kRunLimit)) << child.err();
    child.send(SIGINT);
    ASSERT_EQ(child.finish().status, 130);
    const Outcome o = run({"-r", ck, "-J", "-", "6"});
    ASSERT_EQ(o.status, 0);
    const nlohmann::json doc = nlohmann::json::parse(o.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["seed_from_clock"], true);
}

// One configuration has no scatter: its error is unknown, not zero.
TEST_F(HostileRuns, OneConfigurationHasAnUnknownError) {
    const Outcome o = run({"-c", "-m", "tree", "-s", "1", "-N", "1", "3"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find(" +- unknown= ("), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(" +- unknown)(b2)^2\n"), std::string::npos) << o.out;
    const Outcome two = run({"-c", "-m", "tree", "-s", "1", "-N", "2", "3"});
    EXPECT_EQ(two.out.find("unknown"), std::string::npos) << two.out;
}

// -J naming a pipe that no process reads: the run ends at once after its
// result line, saying so, rather than waiting in open() for a reader.
TEST_F(HostileRuns, AJsonPipeWithoutAReaderIsRefusedAtOnce) {
    const std::string pipe = path("jf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const Outcome whole = run({"-c", "-m", "tree", "-s", "1", "-N", "1000", "5"});
    const Outcome o = run({"-c", "-m", "tree", "-s", "1", "-N", "1000", "-J", pipe, "5"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, whole.out);
    EXPECT_EQ(o.err, "Cannot write '" + pipe + "': no process reads the pipe.\n");
}

// -J naming a pipe whose reader already waits for it, as `cat pipe > file &`
// does: the check before the run leaves the pipe alone, and the reader gets
// the whole document.
TEST_F(HostileRuns, AJsonPipeWithAWaitingReaderGetsTheDocument) {
    const std::string pipe = path("jf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const Args ask = {"-c", "-m", "tree", "-s", "1", "-N", "200000", "5"};
    const Outcome whole = run(ask);
    std::atomic<pid_t> reader_tid{0};
    std::string got;
    std::thread reader([&] {
        reader_tid = ::gettid();
        // Blocks until a writer opens the pipe; reads to its end.
        const int in = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t n = 1; in >= 0 && n > 0;) {
            n = ::read(in, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        }
        if (in >= 0) ::close(in);
    });
    // The reader is asleep in its open.
    const auto asleep = [&] {
        std::ifstream stat("/proc/self/task/" + std::to_string(reader_tid.load()) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto paren = line.rfind(')');
        return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
    };
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while ((reader_tid.load() == 0 || !asleep()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    Args asked = ask;
    asked.insert(asked.end() - 1, {"-J", pipe});
    const Outcome o = run(asked);
    if (o.status != 0) {
        // No document came: end the reader's open.
        const int unblock = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) ::close(unblock);
    }
    reader.join();
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, whole.out);
    EXPECT_EQ(o.err, "");
    const nlohmann::json doc = nlohmann::json::parse(got, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << "the reader got \"" << got << "\"";
    EXPECT_EQ(doc["method"], "tree");
    EXPECT_EQ(doc["samples_asked"], 200000);
}

// -J naming a socket (as /dev/stdout is when standard output is one): its
// ENXIO is no pipe without a reader, and is refused before the run.
TEST_F(HostileRuns, AJsonSocketIsRefusedBeforeTheRun) {
    const std::string socket = path("js");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::copy(socket.begin(), socket.end(), std::begin(address.sun_path));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const Outcome o = run({"-c", "-m", "tree", "-s", "1", "-N", "1000", "-J", socket, "5"});
    ::close(fd);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Cannot write '" + socket + "': " + std::strerror(ENXIO) + ".\n");
}

// A reader of the JSON pipe that closes it before the document is written:
// the result line stands, the failure is said, status 1; no SIGPIPE.
TEST_F(HostileRuns, AJsonReaderThatClosesThePipeIsAnError) {
    const std::string pipe = path("jf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const int reader = full_pipe_reader(pipe);
    ASSERT_GE(reader, 0);
    const Outcome whole = run({"-c", "-s", "1", "-N", "1000", "6"});
    Child child({"-c", "-s", "1", "-N", "1000", "-J", pipe, "6"});
    const bool waits = child.wait_until(
        [&](const std::string& out, const std::string&) {
            return out == whole.out && holds_open(child.pid(), pipe);
        },
        kRunLimit);
    ::close(reader);
    ASSERT_TRUE(waits) << child.err();
    const Outcome o = child.finish();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, whole.out);
    EXPECT_EQ(without_warnings(o.err),
              "Cannot write '" + pipe + "': the reader closed the pipe.\n");
}

// A stop while the JSON reader lags, after a final save that failed: the
// failure is said, not hidden behind the stop, and the status is 1.
TEST_F(HostileRuns, AStopWhileTheJsonReaderLagsKeepsAFailedSave) {
    const std::string pipe = path("jf");
    const std::string ck = path("run.ck");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const int reader = full_pipe_reader(pipe);
    ASSERT_GE(reader, 0);
    const std::string shots = scaled(8000000);
    const Outcome whole = run({"-c", "-s", "3", "-N", shots, "-j", "2", "6"});
    const std::string messages = "Cannot write the final checkpoint '" + ck +
                                 "': File too large; the result stands, and the checkpoint "
                                 "keeps an earlier state of the run.\n"
                                 "Cannot write '" +
                                 pipe + "': the run was stopped while the reader lagged.\n";
    Child child({"-c", "-s", "3", "-N", shots, "-j", "2", "-o", ck, "-J", pipe, "6"});
    ASSERT_TRUE(appears(ck));
    // As in AFileSizeLimitAtTheEndKeepsTheResult: the limit lets these
    // messages and a warning through, not the final checkpoint.
    const auto bound = static_cast<rlim_t>(messages.size() + 160);
    const rlimit limit{bound, bound};
    ASSERT_EQ(::prlimit(child.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    const bool waits = child.wait_until(
        [&](const std::string& out, const std::string&) {
            return out == whole.out && holds_open(child.pid(), pipe);
        },
        kRunLimit);
    child.send(SIGTERM);
    const Outcome o = child.finish();
    ::close(reader);
    ASSERT_TRUE(waits) << o.err;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, whole.out);
    EXPECT_TRUE(ends_with(o.err, messages)) << o.err;
}

// The same of a table, its final save failing on a full disk.
TEST_F(HostileRuns, AStopWhileATableWaitsForItsReaderKeepsAFailedSave) {
    const std::string disk = small_disk("64k");
    if (disk.empty()) GTEST_SKIP() << "no file system can be mounted here";
    const std::string pipe = path("jf");
    const std::string ck = disk + "/table.ck";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const int reader = full_pipe_reader(pipe);
    ASSERT_GE(reader, 0);
    Child child(
        {"-c", "-s", "3", "-N", scaled(20000000), "-j", "2", "-T", "8", "-o", ck, "-J", pipe});
    ASSERT_TRUE(appears(ck));
    fill(disk);
    const bool waits = child.wait_until(
        [&](const std::string& out, const std::string&) {
            return !out.empty() && holds_open(child.pid(), pipe);
        },
        kRunLimit);
    child.send(SIGTERM);
    const Outcome o = child.finish();
    ::close(reader);
    ASSERT_TRUE(waits) << o.err;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.rfind("order dim", 0), 0u) << o.out;
    EXPECT_TRUE(ends_with(o.err, "Cannot write the final checkpoint '" + ck +
                                     "': No space left on device; the result stands, and the "
                                     "checkpoint keeps an earlier state of the run.\n"
                                     "Cannot write '" +
                                     pipe + "': the run was stopped while the reader lagged.\n"))
        << o.err;
}

// A reader that holds the pipe open but reads nothing: the result line is
// in its file before the document waits, and SIGTERM during the wait ends
// the run as a stop, its state saved.
TEST_F(HostileRuns, AStopWhileTheJsonReaderLagsEndsTheRun) {
    const std::string pipe = path("jf");
    const std::string ck = path("run.ck");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // A pipe already full, whatever its size (a page rounds up to 64 KiB on
    // some systems): no document fits in it.
    const int reader = full_pipe_reader(pipe);
    ASSERT_GE(reader, 0);
    const Args ask = {"-c", "-s", "1", "-N", "1000", "6"};
    const Outcome whole = run(ask);
    Child child({"-c", "-s", "1", "-N", "1000", "-o", ck, "-J", pipe, "6"});
    ASSERT_TRUE(child.wait_until(
        [&](const std::string& out, const std::string&) { return out == whole.out; }, 10s));
    child.send(SIGTERM);
    const Outcome o = child.finish();
    ::close(reader);
    EXPECT_EQ(o.status, 128 + SIGTERM);
    EXPECT_EQ(o.out, whole.out);
    EXPECT_EQ(without_warnings(o.err), saved_in(ck));
    EXPECT_EQ(run({"-c", "-r", ck}).out, whole.out);
}

// -p of a checkpoint that holds no completed unit (here a run of one unit,
// whose checkpoint holds the run less that unit) prints no result, as text
// or JSON, and fails, saying why a finished run holds none.
TEST_F(HostileRuns, AReportOfNoCompletedUnitIsRefused) {
    for (const Args& ask : {Args{"-c", "-s", "3", "-N", "10", "6"},
                            Args{"-c", "-m", "tree", "-s", "3", "-N", "10", "7"},
                            Args{"-c", "-s", "3", "-N", "10", "-T", "4"}}) {
        const std::string ck = path("none" + std::to_string(ask.size()) + ask.back() + ".ck");
        Args saving = ask;
        saving.insert(saving.begin() + 1, {"-o", ck});
        ASSERT_EQ(run(saving).status, 0) << command_line(kBinary, saving);
        for (const Args& report : {Args{"-c", "-p", ck}, Args{"-J", "-", "-p", ck}}) {
            const Outcome o = run(report);
            EXPECT_EQ(o.status, 255) << command_line(kBinary, report);
            EXPECT_EQ(o.out, "") << command_line(kBinary, report);
            EXPECT_EQ(o.err, "Cannot resume from '" + ck +
                                 "': checkpoint holds no completed unit: a run of one unit saves "
                                 "none; run it again to see its result.\n")
                << command_line(kBinary, report);
        }
    }
}

// -o keeps a file that exists: a checkpoint is to be resumed with -r, any
// other file is left as it is; -o naming the checkpoint that -r resumes
// saves there as before.
TEST_F(HostileRuns, AnExistingFileIsNotReplacedByMinusO) {
    const std::string ck = path("w.ck");
    const std::string notes = path("notes.txt");
    ASSERT_EQ(run({"-c", "-s", "1", "-N", "100000", "-o", ck, "4"}).status, 0);
    write_bytes(notes, "notes\n");
    const std::string saved = bytes_of(ck);
    const std::string resume_it =
        "': it holds a saved run; resume it with -r, or give -o a new file.\n";
    const std::string kept = "': the file exists and is kept; give -o a new file.\n";
    const struct {
        Args args;
        std::string err;
    } rows[] = {
        {{"-c", "-s", "1", "-N", "100000", "-o", ck, "4"}, resume_it},
        {{"-c", "-m", "tree", "-N", "1000", "-o", ck, "5"}, resume_it},
        {{"-c", "-N", "1000", "-o", notes, "4"}, kept},
        {{"-c", "-N", "1000", "-T", "4", "-o", notes}, kept},
        {{"-c", "-N", "1000", "-T", "4", "-o", ck}, resume_it},
    };
    for (const auto& row : rows) {
        const Outcome o = run(row.args);
        const std::string named = *(std::find(row.args.begin(), row.args.end(), "-o") + 1);
        EXPECT_EQ(o.status, 1) << command_line(kBinary, row.args);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "Cannot write the checkpoint '" + named + row.err);
    }
    EXPECT_EQ(bytes_of(ck), saved);
    EXPECT_EQ(bytes_of(notes), "notes\n");
    const Outcome more = run({"-c", "-r", ck, "-o", ck, "-N", "200000", "4"});
    EXPECT_EQ(more.status, 0) << more.err;
    EXPECT_EQ(more.out, run({"-c", "-s", "1", "-N", "200000", "4"}).out);
}

// Checkpoints whose checksum is right but whose fields this program never
// writes: a table's entries against its header and each other, a tree
// tally under another order or dimension, a method or an order that does
// not exist. Each is corrupt, said naming the checkpoint, before any work.
TEST_F(HostileRuns, ForgedTablesAndTalliesAreCorrupt) {
    const std::string table = path("table.ck");
    const std::string tree = path("tree.ck");
    ASSERT_EQ(run({"-c", "-s", "1", "-N", "20000", "-T", "4-5", "-o", table}).status, 0);
    ASSERT_EQ(run({"-c", "-m", "tree", "-s", "1", "-N", "20000", "-o", tree, "5"}).status, 0);
    using forge = std::function<void(quorbel::run::checkpoint&)>;
    // The first entry's fields in a table's payload: after the count, order,
    // dimension, seed, count and target.
    const auto put = [](std::vector<std::uint8_t>& payload, std::size_t at, std::uint64_t v,
                        std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            payload[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const auto target = [&](double t) {
        return forge([&put, t](quorbel::run::checkpoint& c) {
            put(c.payload, 4 + 20, std::bit_cast<std::uint64_t>(t), 8);
        });
    };
    const auto dimension_2 = [](quorbel::run::checkpoint& c) { c.parameters.bytes = {2, 0, 0, 0}; };
    const struct {
        const char* label;
        const std::string& file;
        forge change;
    } rows[] = {
        {"an entry's target of inf", table, target(std::numeric_limits<double>::infinity())},
        {"an entry's target of -1", table, target(-1.0)},
        {"an entry's target of 1e-300", table, target(1e-300)},
        {"an entry's order beyond any", table,
         [&](quorbel::run::checkpoint& c) { put(c.payload, 4, 4521990, 4); }},
        {"an entry's dimension of 0", table,
         [&](quorbel::run::checkpoint& c) { put(c.payload, 8, 0, 4); }},
        {"the two entries one", table,
         [&](quorbel::run::checkpoint& c) { put(c.payload, 4 + 28, 4, 4); }},
        {"no entries", table, [&](quorbel::run::checkpoint& c) { put(c.payload, 0, 0, 4); }},
        {"a table's header of another order", table,
         [](quorbel::run::checkpoint& c) { c.order = 6; }},
        {"a table's header of another dimension", table, dimension_2},
        {"a tally under another order", tree, [](quorbel::run::checkpoint& c) { c.order = 6; }},
        {"a tally under another dimension", tree, dimension_2},
        {"a method renamed", tree, [](quorbel::run::checkpoint& c) { c.method = "treX"; }},
        {"an order beyond any", tree, [](quorbel::run::checkpoint& c) { c.order = 4521990; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        quorbel::run::checkpoint c;
        ASSERT_EQ(quorbel::run::read_checkpoint(row.file, c).problem,
                  quorbel::run::checkpoint_problem::none);
        row.change(c);
        const std::string forged = path("forged.ck");
        ASSERT_EQ(quorbel::run::write_checkpoint(forged, c), 0);
        for (const Args& ask : {Args{"-c", "-r", forged}, Args{"-c", "-p", forged}}) {
            const Outcome o = run(ask);
            EXPECT_EQ(o.status, 255) << command_line(kBinary, ask);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "Cannot resume from '" + forged + "': checkpoint is corrupt.\n");
        }
    }
}

}  // namespace
