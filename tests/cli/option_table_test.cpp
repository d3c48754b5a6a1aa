// The option table against what it stands for: the methods' blocks read the
// parameters it gives them, each letter is declared once, and bad values
// are refused in the order the program has always refused them.
#include "cli/option_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli/methods.hpp"
#include "cli/run_request.hpp"

namespace quorbel {
namespace {

TEST(OptionTable, EveryMethodsBlockReadsTheParametersTheTableGivesIt) {
    for (const char* name : {"direct", "tree"}) {
        const cli::method_entry* m = cli::find_method(name);
        // The check must end the test here, since the next line reads through the pointer.
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(cli::parameter_letters(name), m->parameters->letters) << name;
    }
}

TEST(OptionTable, EachLetterIsDeclaredOnce) {
    std::set<char> seen;
    for (const cli::option_entry& o : cli::option_table()) {
        // insert reports false for a letter already in the set, so a second declaration fails and
        // names its letter.
        EXPECT_TRUE(seen.insert(o.letter).second) << o.letter;
        EXPECT_NE(o.letter, ':');
        EXPECT_NE(o.letter, '-');
        // On two bools != is an exclusive or: an entry has either fixed help or made help, and one
        // with both or with neither fails.
        EXPECT_TRUE((o.help == nullptr) != (o.made_help == nullptr)) << o.letter;
    }
}

TEST(OptionTable, OfTwoBadValuesTheSeedComesFirstThenTheTablesOrder) {
    // The number here is 0 but the expected message quotes 1e99, so a refusal must show the text
    // as it was given.
    const cli::asked_number bad_seed{0, "1e99", false};
    const cli::asked_number bad_samples = cli::asked(0);
    const cli::asked_number bad_threads = cli::asked(-2);
    const cli::asked_error bad_error{0.0, "x", false};
    const struct {
        bool seed, samples, threads, error;
        const char* message;
    } cases[] = {
        {true, true, true, true, "Cannot use seed '1e99'.\n"},
        {false, true, true, true, "Cannot run '0' shots.\n"},
        {false, false, true, true, "Cannot use '-2' threads.\n"},
        {false, false, false, true,
         "Cannot read error 'x': write the error relative to the result as a decimal number, "
         "0.01 for 1%.\n"},
    };
    // Each row drops the bad value that the row before it reported, so the next in order must
    // surface. In the second row samples 0, threads -2 and error x are all bad, and the samples
    // are named.
    for (const auto& c : cases) {
        cli::run_request q;
        if (c.seed) q.seed = bad_seed;
        if (c.samples) q.samples = bad_samples;
        if (c.threads) q.threads = bad_threads;
        if (c.error) q.error = bad_error;
        const std::optional<cli::refusal> r = cli::refuse_bad_value(q, run_limits{});
        ASSERT_TRUE(r.has_value()) << c.message;
        EXPECT_EQ(r->message + "\n", c.message);
    }
}

}  // namespace
}  // namespace quorbel
