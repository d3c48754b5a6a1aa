// A run asked for by value is checked without printing: a refusal comes back
// as a value (message, hints, status, errno), and a request filled by hand
// prepares the same run as the command line that asks for it.
#include "cli/run_request.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/prepared_run.hpp"
#include "cli/table_mode.hpp"
#include "cli/warnings.hpp"
#include "mayer/tree_parameters.hpp"

namespace quorbel {
namespace {

// A context whose streams must stay empty.
class silent_context {
  public:
    silent_context() : out_(std::tmpfile()), err_(std::tmpfile()) {
        ctx.out = out_;
        ctx.err = err_;
        // Verbose is on so that output made only in that mode would be caught too.
        ctx.verbose = true;
    }
    // The destructor closes both streams, so a copy would close them a second time.
    silent_context(const silent_context&) = delete;
    silent_context& operator=(const silent_context&) = delete;
    ~silent_context() {
        std::fclose(out_);
        std::fclose(err_);
    }
    // The position in a stream moves with every byte written, buffered or not, so 0 in both means
    // nothing was printed.
    bool printed_nothing() const { return std::ftell(out_) == 0 && std::ftell(err_) == 0; }

    // Holds the same two streams as the private members, so it must not be used after this object
    // is gone.
    run::context ctx;

  private:
    std::FILE* out_;
    std::FILE* err_;
};

// A request that is accepted as it stands for order 4 or 5. The tests change one field of it, so
// that a refusal can come only from that change.
cli::run_request tree_run(std::int64_t order) {
    cli::run_request q;
    q.method = "tree";
    q.method_given = true;
    q.order = cli::asked(order);
    q.samples = cli::asked(1000);
    q.seed = cli::asked(7);
    q.threads = cli::asked(2);
    return q;
}

// Fills p for the caller, who may look at the run after an acceptance. The context ends with this
// call and its streams are closed, so callers read only plain values from p. Output on either
// stream fails the test but the refusal is still returned.
std::optional<cli::refusal> prepared(const cli::run_request& q, cli::prepared_run& p) {
    silent_context quiet;
    p.asked = q;
    std::optional<cli::refusal> r = cli::prepare_run(p, quiet.ctx, run_limits{});
    EXPECT_TRUE(quiet.printed_nothing());
    return r;
}

TEST(RunRequest, AnOrderBeyondTheMethodIsRefusedWithTheTreeMethodsHint) {
    cli::run_request q = tree_run(7);
    q.method = "direct";
    cli::prepared_run p;
    const std::optional<cli::refusal> r = prepared(q, p);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->message, "Cannot compute '7' coefficient.");
    EXPECT_EQ(r->hints, cli::tree_hint(7, 0));
    EXPECT_EQ(r->status, status_usage);
    // No system call failed, so there is no errno to pass on.
    EXPECT_EQ(r->error_number, 0);
    EXPECT_FALSE(r->usage);
}

TEST(RunRequest, AMissingOrderAsksForTheUsageText) {
    cli::run_request q = tree_run(4);
    q.order.reset();
    cli::prepared_run p;
    const std::optional<cli::refusal> r = prepared(q, p);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->usage);
    // Only this part of the message is pinned, the rest may change.
    EXPECT_NE(r->message.find("number of the virial coefficient: 2, 3, 4, 5 or 6."),
              std::string::npos);
    EXPECT_EQ(r->hints, cli::tree_reach_hint());
}

TEST(RunRequest, ValuesBeyondTheirRangeAreQuotedAsGiven) {
    // Takes its own copy of the request and a fresh run each time, so one case can't affect the
    // next. An accepted request gives "none", which then shows up in the failed comparison.
    const auto message = [](cli::run_request q) {
        cli::prepared_run p;
        const std::optional<cli::refusal> r = prepared(q, p);
        return r ? r->message : std::string("none");
    };
    cli::run_request q = tree_run(4);
    // The 1 is 64 bits wide because shifting a plain int by 40 is undefined. The result,
    // 1099511627776, doesn't fit in 32 bits and must be quoted uncut.
    q.seed = cli::asked(std::int64_t{1} << 40);
    EXPECT_EQ(message(q), "Cannot use seed '1099511627776'.");
    q = tree_run(4);
    q.samples = cli::asked(0);
    EXPECT_EQ(message(q), "Cannot run '0' shots.");
    q = tree_run(4);
    q.threads = cli::asked(1025);
    EXPECT_EQ(message(q), "Cannot use '1025' threads.");
    q = tree_run(4);
    // The flag is true here, and the refusal says the error can't be reached. With the flag false,
    // as for an unreadable x, it says the error can't be read.
    q.error = cli::asked_error{-0.5, "-0.5", true};
    EXPECT_EQ(message(q), "Cannot reach error '-0.5'.");
    q = tree_run(4);
    // The number of samples is still the valid 1000, so the typed text alone causes this refusal.
    q.samples_typed = "1e3";
    EXPECT_EQ(message(q),
              "Cannot run '1e3' configurations: the tree method reads -N as digits alone; write "
              "1000 for 1e3.");
    q = tree_run(4);
    q.method = "mayer";
    EXPECT_EQ(message(q), "Cannot use method 'mayer'.");
}

TEST(RunRequest, ACheckpointThatCannotBeWrittenIsAFailureWithItsErrno) {
    cli::run_request q = tree_run(4);
    // The directory doesn't exist, so opening the file fails with ENOENT. This shows that the path
    // is tried while preparing, before any run starts.
    q.checkpoint = "/nonexistent/quorbel/run.ck";
    cli::prepared_run p;
    const std::optional<cli::refusal> r = prepared(q, p);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->message,
              "Cannot write the checkpoint '/nonexistent/quorbel/run.ck': No such file or "
              "directory.");
    EXPECT_EQ(r->status, status_failure);
    EXPECT_EQ(r->error_number, ENOENT);
}

TEST(RunRequest, TheCommandLineAndARequestByHandPrepareTheSameRun) {
    std::vector<std::string> args = {"quorbel", "-m", "tree", "-d", "4", "-N",
                                     "1000",    "-s", "7",    "-j", "2", "5"};
    // These pointers lead into the strings of args, which must not be resized or changed while
    // argv is in use.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // By convention argv ends with a null pointer that argc doesn't count: argc is 12 here.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    const cli::command_line s = cli::parse_command_line(argc, argv.data(), run_limits{}, stderr);
    cli::run_request typed = cli::request_of(s);
    // The order is the operand left after the options. It is the last argument, "5", at index 11.
    typed.order = cli::order_of(argv[static_cast<std::size_t>(s.optind)]);

    cli::run_request by_hand = tree_run(5);
    // A named string keeps the pointer passed below valid until the test ends.
    const std::string dimension = "4";
    by_hand.method_options.add(cli::typed_option_of('d', dimension.c_str()));

    cli::prepared_run from_line;
    cli::prepared_run from_hand;
    // Both must be accepted before the loop, which reads through the method pointer.
    ASSERT_FALSE(prepared(typed, from_line).has_value());
    ASSERT_FALSE(prepared(by_hand, from_hand).has_value());
    for (const cli::prepared_run* p : {&from_line, &from_hand}) {
        EXPECT_STREQ(p->method->name, "tree");
        EXPECT_EQ(p->request.order, 5);
        EXPECT_EQ(p->request.samples, 1000);
        EXPECT_EQ(p->request.seed, 7);
        EXPECT_EQ(p->request.parameters, mayer::block_of({4}));
        EXPECT_TRUE(p->request.status_always);
    }
}

TEST(RunRequest, ATablesNumbersAreCheckedAsTheTableIsWritten) {
    const auto refusal_of_table = [](std::vector<int> orders, std::vector<int> dimensions) {
        cli::table_request t;
        for (const int n : orders)
            t.orders.push_back(cli::asked(n));
        for (const int d : dimensions)
            t.dimensions.push_back(cli::asked(d));
        t.dimensions_given = true;
        // The text is the same in every call, whatever the lists hold. It matters only where a
        // refusal quotes the table as written.
        t.written = "3,3:3";
        t.run.samples = cli::asked(100);
        t.run.seed = cli::asked(1);
        silent_context quiet;
        cli::prepared_run p;
        const std::optional<cli::refusal> r = cli::prepare_table(t, quiet.ctx, run_limits{}, p);
        EXPECT_TRUE(quiet.printed_nothing());
        return r ? r->message + "\n" + r->hints : std::string("none");
    };
    // Order 2 is fine and 129 is not, so the check has to go past the first entry.
    EXPECT_EQ(refusal_of_table({2, 129}, {3}),
              "Cannot compute '129' coefficient.\n" + cli::table_hint());
    EXPECT_EQ(refusal_of_table({3}, {0}), "Cannot use dimension '0'.\n" + cli::table_hint());
    // Each number is valid alone, but order 3 appears twice, so the table as a whole is refused.
    EXPECT_EQ(refusal_of_table({3, 3}, {3}),
              "Cannot make the table '3,3:3'.\n" + cli::table_hint());
    EXPECT_EQ(refusal_of_table({3, 4}, {2, 3}), "none");
}

}  // namespace
}  // namespace quorbel
