// A method's parameter block through the shared code: the command line's
// typed options into the block, the block into a checkpoint and back, over
// the ranks of a job as rank 0 read it, into the JSON header, and compared
// on resume. A toy method with a parameter of a later layout (a mixture's
// share beside the dimension) goes through the same code as the tree and
// direct methods: none of it names a field.
#include "run/method_parameters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/job_inputs.hpp"
#include "direct/direct_parameters.hpp"
#include "mayer/tree_parameters.hpp"
#include "run/bytes.hpp"
#include "run/checkpoint_file.hpp"
#include "run/json_output.hpp"
#include "run/request.hpp"
#include "run/thread_ranks.hpp"
#include "support/temp_folder.hpp"
#include "support/toy_method.hpp"

namespace quorbel::run {
namespace {

typed_option number(char letter, const char* text, std::int32_t v) {
    return {letter, text, true, v};
}

class ParameterDir : public quorbel::testing::TempFolderTest {
  protected:
    ParameterDir() : TempFolderTest("quorbel_parameters") {}
};

request toy_request(std::uint8_t share) {
    request r;
    r.order = 5;
    r.seed = 9;
    r.samples = 1000;
    typed_options typed;
    typed.add(number('x', "typed", share));
    std::string refusal;
    EXPECT_TRUE(toy_parameters.fill(typed, nullptr, r.parameters, refusal)) << refusal;
    return r;
}

TEST_F(ParameterDir, ANewParameterGoesThroughTheSharedCodeUnchanged) {
    const request r = toy_request(40);
    checkpoint c = identity_of(r, "toy");
    c.samples_done = 10;
    c.units_done = 1;
    ASSERT_EQ(write_checkpoint(path("toy.ck"), c), 0);
    checkpoint back;
    ASSERT_EQ(read_checkpoint(path("toy.ck"), back).problem, checkpoint_problem::none);
    EXPECT_TRUE(back == c);
    EXPECT_EQ(back.parameters, toy_block({3, 40}));

    // Resumed: a share not typed is the checkpoint's; one typed must agree.
    parameter_block resumed;
    std::string refusal;
    ASSERT_TRUE(toy_parameters.fill({}, &back.parameters, resumed, refusal));
    EXPECT_EQ(toy_parameters.compare(back.parameters, resumed), "");
    EXPECT_EQ(toy_parameters.compare(back.parameters, toy_request(41).parameters),
              "checkpoint is of another share");

    const nlohmann::ordered_json doc = json_header(r, "toy", toy_parameters, 0.0);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"program", "version", "method", "order", "dimension",
                                              "share", "seed", "seed_from_clock", "samples_asked",
                                              "threads", "wall_seconds"}));
    EXPECT_EQ(doc["share"], 40);
}

// Rank 0 reads the checkpoint; every rank of the job decodes the same
// block from the bytes it broadcast, in either format.
TEST_F(ParameterDir, TheBlockReachesEveryRankOfAJob) {
    checkpoint toy_c = identity_of(toy_request(7), "toy");
    request tree_r;
    tree_r.order = 6;
    tree_r.samples = 50;
    tree_r.parameters = mayer::block_of({11});
    const checkpoint tree_c = identity_of(tree_r, "tree");
    for (const checkpoint& c : {toy_c, tree_c}) {
        ASSERT_EQ(write_checkpoint(path("job.ck"), c), 0);
        constexpr int size = 3;
        thread_job job(size);
        std::vector<checkpoint> got(size);
        std::vector<read_outcome> outcomes(size);
        std::vector<std::thread> threads;
        threads.reserve(size);
        for (int rank = 0; rank < size; ++rank) {
            threads.emplace_back([&, rank] {
                thread_rank me(job, rank);
                context ctx;
                ctx.job = &me;
                // Only rank 0 may read the file: the others are given a path
                // that does not exist.
                const std::string p = rank == 0 ? path("job.ck") : path("absent");
                const auto r = static_cast<std::size_t>(rank);
                outcomes[r] = cli::read_shared_checkpoint(ctx, p.c_str(), got[r]);
                job.leave(rank);
            });
        }
        for (std::thread& t : threads)
            t.join();
        for (int rank = 0; rank < size; ++rank) {
            SCOPED_TRACE(rank);
            const auto r = static_cast<std::size_t>(rank);
            EXPECT_EQ(outcomes[r].problem, checkpoint_problem::none);
            EXPECT_TRUE(got[r] == c);
        }
    }
}

// The methods' own blocks: what -d fills, what resume compares, and the
// messages of today's command line.
TEST(MethodBlocks, FillAndCompareAsTheCommandLineDid) {
    const auto typed_d = [](const char* text, bool is_number, std::int32_t v) {
        typed_options t;
        t.add({'d', text, is_number, v});
        return t;
    };
    struct row {
        const char* label;
        const method_parameters& m;
        typed_options typed;
        bool filled;
        std::string refusal;
    };
    const row rows[] = {
        {"tree, no -d", mayer::tree_block, {}, true, ""},
        {"tree, -d 16", mayer::tree_block, typed_d("16", true, 16), true, ""},
        {"tree, -d 0", mayer::tree_block, typed_d("0", true, 0), false,
         "Cannot use dimension '0'.\n"},
        {"tree, -d abc", mayer::tree_block, typed_d("abc", false, 0), false,
         "Cannot use dimension 'abc'.\n"},
        {"direct, no -d", direct::direct_block, {}, true, ""},
        {"direct, -d 3", direct::direct_block, typed_d("3", true, 3), true, ""},
        {"direct, -d 4", direct::direct_block, typed_d("4", true, 4), false,
         "Cannot use dimension '4': the direct method works in 3 only.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        parameter_block b;
        std::string refusal;
        EXPECT_EQ(r.m.fill(r.typed, nullptr, b, refusal), r.filled);
        EXPECT_EQ(refusal, r.refusal);
        if (r.filled) {
            EXPECT_EQ(r.m.compare(b, b), "");
        }
    }
    // An option of another method's is refused before any method reads it.
    typed_options other;
    other.add({'d', "4", true, 4});
    other.add({'x', "40", true, 40});
    ASSERT_NE(other.first_not_in(mayer::tree_block.letters), nullptr);
    EXPECT_EQ(other.first_not_in(mayer::tree_block.letters)->letter, 'x');
    EXPECT_EQ(other.first_not_in(toy_parameters.letters)->letter, 'd');
    EXPECT_EQ(other.first_not_in("dx"), nullptr);

    // A tree checkpoint's dimension is the default of a run that types none;
    // a typed one must agree with it.
    const parameter_block saved = mayer::block_of({5});
    parameter_block from_saved;
    std::string refusal;
    ASSERT_TRUE(mayer::tree_block.fill({}, &saved, from_saved, refusal));
    EXPECT_EQ(from_saved, saved);
    EXPECT_EQ(mayer::tree_block.compare(saved, mayer::block_of({4})),
              "checkpoint is of another dimension");
    EXPECT_EQ(direct::direct_block.compare(saved, saved), "checkpoint is of another dimension");
    // A block neither method writes: the default, and the checkpoint corrupt.
    parameter_block odd;
    odd.version = 1;
    ASSERT_TRUE(mayer::tree_block.fill({}, &odd, from_saved, refusal));
    EXPECT_EQ(from_saved, mayer::block_of({3}));
    EXPECT_EQ(mayer::tree_block.compare(odd, from_saved), "checkpoint is corrupt");
    EXPECT_EQ(direct::direct_block.compare(odd, from_saved), "checkpoint is corrupt");
}

}  // namespace
}  // namespace quorbel::run
