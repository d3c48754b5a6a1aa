// The library's entry point refuses a run whose checkpoint cannot be locked
// or saved with the program's own message and the errno of the file: at the
// lock, at the first save, and at the final save, whose checkpoint keeps the
// state saved before.
#include "cli/compute.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "run/checkpoint_lock.hpp"
#include "support/child_process.hpp"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

// What a refusal says, or status "none" when the call returned.
struct refusal {
    std::string message = "none";
    int error_number = 0;
};

refusal refusal_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const refused& e) {
        return {e.what(), e.error_number};
    }
    return {};
}

// The refusal of a call made in a child process whose files may grow to
// `limit` bytes at most.
refusal refusal_under_file_limit(rlim_t limit, const std::function<void()>& call) {
    std::FILE* answer = std::tmpfile();
    if (answer == nullptr) return {"no answer file", 0};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A soft limit, lifted again for the answer.
        rlimit r{};
        if (::getrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(1);
        const rlim_t before = r.rlim_cur;
        r.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(1);
        const refusal got = refusal_of(call);
        r.rlim_cur = before;
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(1);
        std::fprintf(answer, "%d %s", got.error_number, got.message.c_str());
        std::fflush(answer);
        ::_exit(0);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    refusal got{"the child failed", 0};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::rewind(answer);
        char text[4096] = {};
        int e = 0;
        if (std::fscanf(answer, "%d %4095[^\n]", &e, text) == 2) got = {text, e};
    }
    std::fclose(answer);
    return got;
}

class Compute : public quorbel::testing::TempFolderTest {
  protected:
    Compute() : TempFolderTest("quorbel-compute") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        ck_ = path("run.ck");
    }

    virial_arguments virial(const std::string& method, int order) const {
        virial_arguments a;
        a.order = order;
        a.method = method;
        a.options.samples = 20000;
        a.options.seed = 5;
        a.options.threads = 2;
        a.options.checkpoint = ck_;
        return a;
    }
    table_arguments table() const {
        table_arguments a;
        a.orders = {3, 4};
        a.dimensions = {3};
        a.options.samples = 2000;
        a.options.seed = 5;
        a.options.threads = 2;
        a.options.checkpoint = ck_;
        return a;
    }

    std::string ck_;
};

TEST_F(Compute, ACheckpointInUseIsRefusedWithItsErrno) {
    run::context ctx;
    ASSERT_NO_THROW(compute(virial("tree", 4), ctx));
    run::checkpoint_lock held;
    ASSERT_EQ(held.acquire(ck_), 0);
    virial_arguments resumed = virial("tree", 4);
    resumed.options.checkpoint.reset();
    resumed.options.resume = ck_;
    const std::string message =
        "Cannot write the checkpoint '" + ck_ + "': another run is using it.";
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { compute(virial("tree", 4), ctx); },
             [&] { compute(virial("direct", 4), ctx); },
             [&] { compute(resumed, ctx); },
             [&] { compute(table(), ctx); },
         }) {
        const refusal got = refusal_of(call);
        EXPECT_EQ(got.message, message);
        EXPECT_EQ(got.error_number, EWOULDBLOCK);
    }
}

// A file name that holds a newline: the refusal is the message's first line,
// for the checkpoint written and the one resumed alike.
TEST_F(Compute, ARefusalIsOneLineWhateverTheFileName) {
    run::context ctx;
    virial_arguments saving = virial("tree", 4);
    saving.options.checkpoint = path("nodir\nx/y.ck");
    const refusal unwritable = refusal_of([&] { compute(saving, ctx); });
    EXPECT_EQ(unwritable.message, "Cannot write the checkpoint '" + path("nodir"));
    EXPECT_EQ(unwritable.error_number, ENOENT);

    const std::string junk = path("junk\nfile");
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a checkpoint", f);
    std::fclose(f);
    virial_arguments resumed = virial("tree", 4);
    resumed.options.checkpoint.reset();
    resumed.options.resume = junk;
    EXPECT_EQ(refusal_of([&] { compute(resumed, ctx); }).message,
              "Cannot resume from '" + path("junk"));
    EXPECT_EQ(refusal_of([&] { report(junk, ctx); }).message,
              "Cannot resume from '" + path("junk"));
}

// A checkpoint's header alone is longer than ten bytes: the first save
// fails, and nothing was computed.
TEST_F(Compute, AFirstSaveThatFailsSaysSo) {
    const std::string message = "Cannot write the checkpoint '" + ck_ + "': File too large.";
    for (const auto& call : std::vector<std::function<void()>>{
             [&] {
                 run::context ctx;
                 compute(virial("tree", 4), ctx);
             },
             [&] {
                 run::context ctx;
                 compute(virial("direct", 4), ctx);
             },
             [&] {
                 run::context ctx;
                 compute(table(), ctx);
             },
         }) {
        const refusal got = refusal_under_file_limit(10, call);
        EXPECT_EQ(got.message, message);
        EXPECT_EQ(got.error_number, EFBIG);
    }
}

// The direct method's final checkpoint holds the sets of diagrams hit
// together, which the state at its start has none of: a limit of that
// state's size lets the first save through and fails the final one.
TEST_F(Compute, AFinalSaveThatFailsKeepsTheFirstSave) {
    run::context whole;
    const run::result r = compute(virial("direct", 6), whole);
    const auto finished = static_cast<rlim_t>(fs::file_size(ck_));
    fs::remove(ck_);
    // Stopped before its first unit, the run saves its start.
    const std::atomic<int> stop{SIGINT};
    run::context stopped;
    stopped.stop = &stop;
    ASSERT_EQ(compute(virial("direct", 6), stopped).outcome, run::run_outcome::stopped);
    const auto first = static_cast<rlim_t>(fs::file_size(ck_));
    fs::remove(ck_);
    ASSERT_LT(first, finished);

    const refusal got = refusal_under_file_limit(first, [&] {
        run::context ctx;
        compute(virial("direct", 6), ctx);
    });
    EXPECT_EQ(got.message, "Cannot write the final checkpoint '" + ck_ +
                               "': File too large; the result stands, and the checkpoint keeps "
                               "an earlier state of the run.");
    EXPECT_EQ(got.error_number, EFBIG);
    EXPECT_LE(static_cast<rlim_t>(fs::file_size(ck_)), first);
    // The state kept resumes to the same result.
    virial_arguments resumed = virial("direct", 6);
    resumed.options.checkpoint.reset();
    resumed.options.resume = ck_;
    run::context again;
    const run::result back = compute(resumed, again);
    EXPECT_EQ(back.samples, r.samples);
    EXPECT_EQ(back.value, r.value);
    EXPECT_EQ(back.standard_error, r.standard_error);
}

}  // namespace
}  // namespace quorbel
