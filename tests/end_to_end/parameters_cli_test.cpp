// A method's own parameters end to end: a resumed run that asks for other
// ones is refused with its message and leaves the checkpoint alone, and the
// checkpoints of the older format still resume to the same bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "support/child_process.hpp"

namespace {

using namespace quorbel::testing;

// CRC-32C, bit by bit (Castagnoli, reflected 0x82F63B78).
std::uint32_t crc32c(const std::string& bytes) {
    std::uint32_t r = 0xFFFFFFFFu;
    for (const char c : bytes) {
        r ^= static_cast<std::uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            r = (r & 1u) != 0 ? (r >> 1) ^ 0x82F63B78u : r >> 1;
    }
    return r ^ 0xFFFFFFFFu;
}

// A format-2 checkpoint of a run whose seed was given and that has no
// target, as format 1 wrote it: no clock byte and no target (bytes 77 … 85).
std::string as_format_1(std::string file) {
    file[8] = 1;
    file.erase(77, 9);
    file.resize(file.size() - 4);
    const std::uint32_t crc = crc32c(file);
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<char>(crc >> (8 * i)));
    return file;
}

class Parameters : public TempFolderTest {
  protected:
    Parameters() : TempFolderTest("quorbel_parameters_") {}
};

TEST_F(Parameters, AResumeAskingForOtherParametersIsRefused) {
    const std::string ck = path("tree.ck");
    const Args whole = {"-c", "-m", "tree", "-d", "4", "-s", "7", "-N", "4000", "5"};
    Args saving = whole;
    saving.insert(saving.end() - 1, {"-o", ck});
    const Outcome first = run(saving);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string saved = bytes_of(ck);
    const std::string refused =
        "Cannot resume from '" + ck + "': checkpoint is of another dimension.\n";
    const struct {
        const char* label;
        Args args;
    } rows[] = {
        {"another -d", {"-c", "-m", "tree", "-d", "5", "-r", ck, "5"}},
        {"-m given: the dimension is the default", {"-c", "-m", "tree", "-r", ck, "5"}},
        {"another -d, the method the checkpoint's", {"-c", "-d", "3", "-r", ck, "5"}},
        {"another -d, all else the checkpoint's", {"-c", "-d", "16", "-r", ck}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Outcome o = run(row.args);
        EXPECT_EQ(o.status, 255);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, refused);
        EXPECT_EQ(bytes_of(ck), saved);
    }
    // The same dimension, typed or taken from the checkpoint, resumes.
    const Outcome typed = run({"-c", "-m", "tree", "-d", "4", "-r", ck, "5"});
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(typed.out, first.out);
    const Outcome alone = run({"-c", "-r", ck});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, first.out);
}

// A checkpoint of format 1 (and of format 2, which the methods still write)
// resumes to the bytes of the whole run; saving it again writes format 2.
TEST_F(Parameters, CheckpointsOfTheOlderFormatsResume) {
    const struct {
        const char* label;
        Args args;  // order last
    } rows[] = {
        {"direct", {"-c", "-s", "5", "-N", "200000", "4"}},
        {"tree in four dimensions", {"-c", "-m", "tree", "-d", "4", "-s", "7", "-N", "4000", "5"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Outcome whole = run(row.args);
        ASSERT_EQ(whole.status, 0) << whole.err;
        // A new file for each row: -o keeps an existing one.
        const std::string ck = path((std::string(row.label) + ".ck").c_str());
        Args saving = row.args;
        saving.insert(saving.end() - 1, {"-o", ck});
        ASSERT_EQ(run(saving).status, 0);
        const std::string format_2 = bytes_of(ck);
        ASSERT_EQ(format_2.at(8), 2);

        const std::string old = path("old.ck");
        write_bytes(old, as_format_1(format_2));
        const Outcome resumed = run({"-c", "-r", old});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(resumed.out, whole.out);
        EXPECT_EQ(bytes_of(old), format_2);

        write_bytes(old, format_2);
        const Outcome again = run({"-c", "-r", old});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, whole.out);
    }
}

}  // namespace
