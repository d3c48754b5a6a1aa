// The checkpoint file checked byte by byte against its documented layout and
// a bit-at-a-time CRC-32C, every kind of damaged file classified without the
// file being touched, replacement that leaves the previous checkpoint whole
// when the disk refuses the new one, and forged checkpoints (valid checksum,
// impossible contents) refused by the program.
#include "run/checkpoint_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "run/bytes.hpp"
#include "run/checkpoint_lock.hpp"
#include "run/limits.hpp"
#include "support/child_process.hpp"

namespace quorbel::run {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// CRC-32C straight from its definition, one bit at a time (Castagnoli et al.,
// IEEE Trans. Commun. 41 (1993); parameters of RFC 3720 §12.1).
std::uint32_t crc32c_bitwise(const std::uint8_t* p, std::size_t n) {
    std::uint32_t r = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int k = 0; k < 8; ++k)
            r = (r & 1u) != 0 ? (r >> 1) ^ 0x82F63B78u : r >> 1;
    }
    return ~r;
}

// Rewrites the last four bytes as the CRC of the rest, as a writer would.
void reseal(bytes& b) {
    const std::uint32_t crc = crc32c_bitwise(b.data(), b.size() - 4);
    for (int i = 0; i < 4; ++i)
        b[b.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// A payload that is not all one value, so a misplaced byte shows.
bytes patterned(std::size_t n, std::uint32_t seed) {
    bytes b(n);
    std::uint32_t s = seed;
    for (auto& x : b) {
        s = s * 1664525u + 1013904223u;
        x = static_cast<std::uint8_t>(s >> 24);
    }
    return b;
}

// A parameter block as format 2 holds it: four bytes, version 0.
parameter_block slot(std::int32_t v) {
    parameter_block p;
    put_i32(p.bytes, v);
    return p;
}

checkpoint sample_checkpoint() {
    checkpoint c;
    c.method = "direct";
    c.order = 5;
    c.parameters = slot(3);
    c.seed = 1234567;
    c.samples_asked = 1000000;
    c.units_done = 17;
    c.samples_done = 17 * 4096;
    c.seed_from_clock = true;
    c.target = 0.001;
    c.payload = patterned(10, 7);
    return c;
}

// A fresh directory for each test, removed with everything in it.
class CheckpointDir : public quorbel::testing::TempFolderTest {
  protected:
    CheckpointDir() : TempFolderTest("checkpoint-test") {}
    // A test may leave the folder unwritable.
    void TearDown() override {
        ::chmod(dir_.c_str(), 0755);
        TempFolderTest::TearDown();
    }

    static bytes slurp(const std::string& p) {
        const std::string s = quorbel::testing::bytes_of(p);
        return bytes(s.begin(), s.end());
    }
    static void spill(const std::string& p, const bytes& b) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names;
    }
};

// ---- Layout ---------------------------------------------------------------

TEST(Crc32cReference, CheckValueOfTheCatalogue) {
    const char* text = "123456789";
    EXPECT_EQ(crc32c_bitwise(reinterpret_cast<const std::uint8_t*>(text), 9), 0xE3069283u);
}

TEST_F(CheckpointDir, BytesFollowTheDocumentedLayout) {
    checkpoint c;
    c.method = "tree";
    c.order = -2;
    c.parameters = slot(0x01020304);
    c.seed = -1;
    c.samples_asked = 0x1122334455667788;
    c.units_done = 0x0000030405060708u;
    c.samples_done = 42;
    c.seed_from_clock = true;
    c.target = 0.5;  // 0x3FE0000000000000
    c.payload = {0xAA, 0xBB, 0xCC};

    bytes want = {'Q', 'U', 'O', 'R', 'B', 'E', 'L', 'C', 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4};
    const bytes name = {'t', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    want.insert(want.end(), name.begin(), name.end());
    const bytes fields = {0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33,
                          0x22, 0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x00, 0x00, 42,
                          0,    0,    0,    0,    0,    0,    0,    1,    0,    0,    0,
                          0,    0,    0,    0xE0, 0x3F, 0xAA, 0xBB, 0xCC};
    want.insert(want.end(), fields.begin(), fields.end());
    want.resize(want.size() + 4);
    reseal(want);
    ASSERT_EQ(want.size(), 90u + 3u);

    ASSERT_EQ(write_checkpoint(path("c"), c), 0);
    EXPECT_EQ(slurp(path("c")), want);
}

// A block that format 2 cannot hold: format 3, the block's length in the
// prefix, its version and bytes after the target.
TEST_F(CheckpointDir, ABlockOfALaterLayoutIsWrittenInFormat3) {
    checkpoint c;
    c.method = "tree";
    c.order = -2;
    c.parameters.version = 1;
    c.parameters.bytes = {0x04, 0x03, 0x02, 0x01, 0x77};
    c.seed = -1;
    c.samples_asked = 0x1122334455667788;
    c.units_done = 0x0000030405060708u;
    c.samples_done = 42;
    c.seed_from_clock = true;
    c.target = 0.5;
    c.payload = {0xAA, 0xBB, 0xCC};

    bytes want = {'Q', 'U', 'O', 'R', 'B', 'E', 'L', 'C', 3, 0, 0, 0, 3,
                  0,   0,   0,   0,   0,   0,   0,   5,   0, 0, 0, 4};
    const bytes name = {'t', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    want.insert(want.end(), name.begin(), name.end());
    const bytes fields = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x08, 0x07,
                          0x06, 0x05, 0x04, 0x03, 0x00, 0x00, 42,   0,    0,    0,    0,
                          0,    0,    0,    1,    0,    0,    0,    0,    0,    0,    0xE0,
                          0x3F, 1,    0x04, 0x03, 0x02, 0x01, 0x77, 0xAA, 0xBB, 0xCC};
    want.insert(want.end(), fields.begin(), fields.end());
    want.resize(want.size() + 4);
    reseal(want);
    ASSERT_EQ(want.size(), 91u + 5u + 3u);

    ASSERT_EQ(write_checkpoint(path("c"), c), 0);
    EXPECT_EQ(slurp(path("c")), want);
    checkpoint back;
    ASSERT_EQ(read_checkpoint(path("c"), back).problem, checkpoint_problem::none);
    EXPECT_TRUE(back == c);
}

// ---- Round trip ------------------------------------------------------------

struct round_trip_case {
    const char* label;
    checkpoint c;
};

std::vector<round_trip_case> round_trip_cases() {
    std::vector<round_trip_case> cases;
    checkpoint empty = sample_checkpoint();
    empty.payload.clear();
    cases.push_back({"empty payload", empty});

    checkpoint large = sample_checkpoint();
    large.method = "tree";
    large.payload = patterned(3u << 20, 99);
    cases.push_back({"3 MiB payload", large});

    // The extremes of what the program writes; beyond them a file is corrupt
    // (see PossibleFieldsOnly below).
    checkpoint low;
    low.method = "a";
    low.order = std::numeric_limits<std::int32_t>::min();
    low.parameters = slot(std::numeric_limits<std::int32_t>::min());
    low.seed = std::numeric_limits<std::int32_t>::min();
    low.samples_asked = 1;
    low.units_done = 0;
    low.samples_done = 0;
    low.payload = {0};
    cases.push_back({"lowest values", low});

    checkpoint high;
    high.method = "sixteen-bytes-ok";
    high.order = std::numeric_limits<std::int32_t>::max();
    high.parameters = slot(std::numeric_limits<std::int32_t>::max());
    high.seed = std::numeric_limits<std::int32_t>::max();
    high.samples_asked = max_samples;
    high.units_done = max_units;
    high.samples_done = static_cast<std::uint64_t>(max_samples);
    high.seed_from_clock = true;
    high.payload = bytes(300, 0xFF);
    cases.push_back({"highest values", high});

    checkpoint odd = sample_checkpoint();
    odd.method = std::string("x\0\xFFy", 4);  // a name is bytes, not text
    odd.seed = -1;
    cases.push_back({"name with zero and high bytes", odd});

    // Blocks beyond format 2's four bytes, written in format 3.
    checkpoint later = sample_checkpoint();
    later.parameters.version = 1;
    later.parameters.bytes = patterned(9, 5);
    cases.push_back({"a block of version 1", later});
    checkpoint none = sample_checkpoint();
    none.parameters.bytes.clear();
    cases.push_back({"an empty block", none});
    checkpoint four = sample_checkpoint();
    four.parameters.version = 7;
    cases.push_back({"four bytes of version 7", four});
    checkpoint largest = sample_checkpoint();
    largest.parameters.version = 255;
    largest.parameters.bytes = patterned(checkpoint_parameters_capacity, 6);
    cases.push_back({"the largest block", largest});
    return cases;
}

TEST_F(CheckpointDir, RoundTripKeepsEveryField) {
    for (const auto& [label, c] : round_trip_cases()) {
        SCOPED_TRACE(label);
        ASSERT_EQ(write_checkpoint(path("run.ckpt"), c), 0);
        checkpoint back;
        const read_outcome r = read_checkpoint(path("run.ckpt"), back);
        EXPECT_EQ(r.problem, checkpoint_problem::none);
        EXPECT_EQ(r.error_number, 0);
        EXPECT_TRUE(back == c);
        const bool format_2 = c.parameters.version == 0 && c.parameters.bytes.size() == 4;
        EXPECT_EQ(slurp(path("run.ckpt")).size(),
                  (format_2 ? 90 : 91 + c.parameters.bytes.size()) + c.payload.size());
        EXPECT_EQ(listing(), std::set<std::string>{"run.ckpt"});
    }
}

TEST_F(CheckpointDir, RewritingReplacesThePreviousCheckpoint) {
    checkpoint c = sample_checkpoint();
    ASSERT_EQ(write_checkpoint(path("run.ckpt"), c), 0);
    c.units_done += 1;
    c.payload = patterned(3, 1);  // shorter than before: no stale tail may stay
    ASSERT_EQ(write_checkpoint(path("run.ckpt"), c), 0);
    checkpoint back;
    EXPECT_EQ(read_checkpoint(path("run.ckpt"), back).problem, checkpoint_problem::none);
    EXPECT_TRUE(back == c);
}

TEST_F(CheckpointDir, FileModeIs0644LessTheUmask) {
    const mode_t old = ::umask(027);
    const int rc = write_checkpoint(path("run.ckpt"), sample_checkpoint());
    ::umask(old);
    ASSERT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path("run.ckpt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(CheckpointDir, ABlockBeyond256BytesIsRefused) {
    checkpoint c = sample_checkpoint();
    c.parameters.bytes = bytes(checkpoint_parameters_capacity + 1, 1);
    EXPECT_EQ(write_checkpoint(path("run.ckpt"), c), EINVAL);
    EXPECT_TRUE(listing().empty());
}

TEST_F(CheckpointDir, MethodNamesOutside1To16BytesAreRefused) {
    for (const std::string& name : {std::string(), std::string(17, 'm')}) {
        checkpoint c = sample_checkpoint();
        c.method = name;
        EXPECT_EQ(write_checkpoint(path("run.ckpt"), c), EINVAL) << name.size() << " bytes";
        EXPECT_TRUE(listing().empty());
    }
}

// ---- Damaged files ----------------------------------------------------------

// The sample checkpoint's file: 90 + 10 = 100 bytes, the clock flag at 77,
// the target at 78 … 85, payload at 86 … 95, checksum at 96 … 99.
bytes sample_file() {
    bytes b = {'Q', 'U', 'O', 'R', 'B', 'E', 'L', 'C', 2, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    const checkpoint c = sample_checkpoint();
    put_u8(b, static_cast<std::uint8_t>(c.method.size()));
    for (std::size_t i = 0; i < 16; ++i)
        put_u8(b, i < c.method.size() ? static_cast<std::uint8_t>(c.method[i]) : 0);
    put_i32(b, c.order);
    put_bytes(b, c.parameters.bytes);
    put_i64(b, c.seed);
    put_i64(b, c.samples_asked);
    put_u64(b, c.units_done);
    put_u64(b, c.samples_done);
    put_u8(b, c.seed_from_clock ? 1 : 0);
    put_u64(b, std::bit_cast<std::uint64_t>(c.target));
    put_bytes(b, c.payload);
    b.resize(b.size() + 4);
    reseal(b);
    return b;
}

// The sample as format version 1 wrote it: no clock flag and no target, the
// payload at 77.
bytes sample_file_v1() {
    bytes b = sample_file();
    b[8] = 1;
    b.erase(b.begin() + 77, b.begin() + 86);
    reseal(b);
    return b;
}

// The sample with a block of version 1 and six bytes, as format 3 holds it:
// 91 + 6 + 10 = 107 bytes, the block's length at 20, its version at 86 and
// its bytes at 87 … 92, the payload at 93 … 102.
checkpoint sample_checkpoint_3() {
    checkpoint c = sample_checkpoint();
    c.parameters.version = 1;
    c.parameters.bytes = {1, 2, 3, 4, 5, 6};
    return c;
}

bytes sample_file_3() {
    const checkpoint c = sample_checkpoint_3();
    bytes b = {'Q', 'U', 'O', 'R', 'B', 'E', 'L', 'C', 3, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    put_u32(b, static_cast<std::uint32_t>(c.parameters.bytes.size()));
    put_u8(b, static_cast<std::uint8_t>(c.method.size()));
    for (std::size_t i = 0; i < 16; ++i)
        put_u8(b, i < c.method.size() ? static_cast<std::uint8_t>(c.method[i]) : 0);
    put_i32(b, c.order);
    put_i64(b, c.seed);
    put_i64(b, c.samples_asked);
    put_u64(b, c.units_done);
    put_u64(b, c.samples_done);
    put_u8(b, c.seed_from_clock ? 1 : 0);
    put_u64(b, std::bit_cast<std::uint64_t>(c.target));
    put_u8(b, c.parameters.version);
    put_bytes(b, c.parameters.bytes);
    put_bytes(b, c.payload);
    b.resize(b.size() + 4);
    reseal(b);
    return b;
}

struct bad_file {
    std::string label;
    bytes content;
    checkpoint_problem want;
};

bytes cut(std::size_t n) {
    bytes b = sample_file();
    b.resize(n);
    return b;
}
bytes flipped(std::size_t at, std::uint8_t mask) {
    bytes b = sample_file();
    b.at(at) ^= mask;
    return b;
}
// The sample with some bytes replaced and the checksum made valid again.
bytes forged(std::size_t at, const bytes& with) {
    bytes b = sample_file();
    std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    reseal(b);
    return b;
}

std::vector<bad_file> bad_files() {
    using p = checkpoint_problem;
    const std::string text = "order 5, 1000000 shots\n";
    bytes newer = sample_file();
    newer[8] = 4;
    reseal(newer);
    // Format 3's block length where format 2 has the method name.
    bytes format_3_over_2 = sample_file();
    format_3_over_2[8] = 3;
    reseal(format_3_over_2);
    bytes newer_other_layout = {'Q', 'U', 'O', 'R', 'B', 'E', 'L', 'C', 9, 0, 0, 0, 'z'};
    bytes longer = sample_file();
    longer.push_back(0);
    return {
        {"empty", {}, p::empty},
        {"cut inside the magic", cut(3), p::truncated},
        {"cut after the magic", cut(8), p::truncated},
        {"cut inside the version", cut(10), p::truncated},
        {"cut inside the length", cut(15), p::truncated},
        {"cut inside the method name", cut(30), p::truncated},
        {"cut inside the counts", cut(70), p::truncated},
        {"cut inside the target", cut(80), p::truncated},
        {"cut at the payload", cut(86), p::truncated},
        {"cut inside the payload", cut(91), p::truncated},
        {"cut inside the checksum", cut(98), p::truncated},
        {"last byte missing", cut(99), p::truncated},
        {"a text file", bytes(text.begin(), text.end()), p::foreign},
        {"short and unlike the magic", {'Q', 'X'}, p::foreign},
        {"magic in another case", flipped(0, 0x20), p::foreign},
        {"last magic byte", flipped(7, 0x01), p::foreign},
        {"version 4, valid checksum", newer, p::newer_version},
        {"version 3 over format 2's layout", format_3_over_2, p::corrupt},
        {"version 9, another layout", newer_other_layout, p::newer_version},
        {"version high byte", flipped(11, 0x80), p::newer_version},
        {"version low byte to 0", flipped(8, 0x02), p::corrupt},
        {"version 0, valid checksum", forged(8, {0, 0, 0, 0}), p::corrupt},
        {"length raised", flipped(12, 0x01), p::truncated},
        {"length lowered", flipped(12, 0x02), p::corrupt},
        {"length top byte", flipped(19, 0x80), p::truncated},
        {"one byte too many", longer, p::corrupt},
        {"method length", flipped(20, 0x01), p::corrupt},
        {"method name", flipped(23, 0x04), p::corrupt},
        {"order", flipped(37, 0x01), p::corrupt},
        {"seed", flipped(50, 0x10), p::corrupt},
        {"units done", flipped(61, 0x01), p::corrupt},
        {"samples done top byte", flipped(76, 0x80), p::corrupt},
        {"clock flag", flipped(77, 0x02), p::corrupt},
        {"target", flipped(80, 0x01), p::corrupt},
        {"first payload byte", flipped(86, 0xFF), p::corrupt},
        {"last payload byte", flipped(95, 0x01), p::corrupt},
        {"checksum", flipped(97, 0x40), p::corrupt},
        {"clock flag 2, valid checksum", forged(77, {2}), p::corrupt},
        {"negative target, valid checksum", forged(85, {0xBF}), p::corrupt},
        {"target NaN, valid checksum", forged(78, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}), p::corrupt},
        {"target infinite, valid checksum", forged(78, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}), p::corrupt},
        {"method length 0, valid checksum", forged(20, {0}), p::corrupt},
        {"method length 17, valid checksum", forged(20, {17}), p::corrupt},
        {"byte after the name, valid checksum", forged(27, {'x'}), p::corrupt},
    };
}

TEST_F(CheckpointDir, SampleFileIsWhatTheWriterWrites) {
    ASSERT_EQ(write_checkpoint(path("c"), sample_checkpoint()), 0);
    EXPECT_EQ(slurp(path("c")), sample_file());
}

// Header fields with a valid checksum but values this program never writes.
TEST_F(CheckpointDir, PossibleFieldsOnly) {
    struct case_ {
        const char* label;
        std::size_t at;
        bytes with;
    };
    const auto le = [](std::uint64_t v) {
        bytes b;
        put_u64(b, v);
        return b;
    };
    const std::vector<case_> cases = {
        {"seed above 32 bits", 45, le(std::uint64_t{1} << 31)},
        {"seed below 32 bits", 45, le(~std::uint64_t{0} << 31 << 1)},
        {"samples asked -5", 53, le(static_cast<std::uint64_t>(-5))},
        {"samples asked 0", 53, le(0)},
        {"samples asked 2^63 - 1", 53, le((std::uint64_t{1} << 63) - 1)},
        {"samples done beyond 2^63 - 1", 69, le(std::uint64_t{1} << 63)},
        {"units done 2^62", 61, le(std::uint64_t{1} << 62)},
        {"units done just above the runner's count", 61, le(max_units + 1)},
        {"clock byte 2", 77, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        spill(path("bad"), forged(c.at, c.with));
        checkpoint out;
        EXPECT_EQ(read_checkpoint(path("bad"), out).problem, checkpoint_problem::corrupt);
    }
}

// A file longer than any checkpoint is refused from its size, before it is
// read: a 4 GiB sparse file whose header claims all of it as payload.
TEST_F(CheckpointDir, AHugeFileIsRefusedUnread) {
    bytes head = sample_file();
    head.resize(20);
    const std::uint64_t size = std::uint64_t{4} << 30;
    for (int i = 0; i < 8; ++i)
        head[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((size - 90) >> (8 * i));
    spill(path("huge"), head);
    ASSERT_EQ(::truncate(path("huge").c_str(), static_cast<off_t>(size)), 0);
    checkpoint out;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(read_checkpoint(path("huge"), out).problem, checkpoint_problem::corrupt);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
}

// A file of the format before the target is read, as a run without one.
TEST_F(CheckpointDir, Version1IsReadWithNoTarget) {
    spill(path("old"), sample_file_v1());
    checkpoint got;
    ASSERT_EQ(read_checkpoint(path("old"), got).problem, checkpoint_problem::none);
    checkpoint want = sample_checkpoint();
    want.seed_from_clock = false;
    want.target = 0.0;
    EXPECT_EQ(got, want);
}

TEST_F(CheckpointDir, Format3ReadsAsWritten) {
    spill(path("c"), sample_file_3());
    checkpoint got;
    ASSERT_EQ(read_checkpoint(path("c"), got).problem, checkpoint_problem::none);
    EXPECT_TRUE(got == sample_checkpoint_3());
    ASSERT_EQ(write_checkpoint(path("c"), sample_checkpoint_3()), 0);
    EXPECT_EQ(slurp(path("c")), sample_file_3());
}

TEST_F(CheckpointDir, DamagedFilesOfFormat3AreClassified) {
    using p = checkpoint_problem;
    const auto changed = [](std::size_t at, std::uint8_t to, bool sealed) {
        bytes b = sample_file_3();
        b.at(at) = to;
        if (sealed) reseal(b);
        return b;
    };
    bytes cut_in_length = sample_file_3();
    cut_in_length.resize(22);
    // A version-0 block of four bytes is format 2's to hold.
    checkpoint slot_in_3 = sample_checkpoint_3();
    slot_in_3.parameters = slot(3);
    bytes slot_file = sample_file_3();
    slot_file[20] = 4;
    slot_file[86] = 0;
    slot_file.erase(slot_file.begin() + 87, slot_file.begin() + 89);
    reseal(slot_file);
    const bad_file files[] = {
        {"cut inside the block's length", cut_in_length, p::truncated},
        {"block length beyond 256, valid checksum",
         [&] {
             bytes b = sample_file_3();
             b[21] = 1;  // 262 bytes
             reseal(b);
             return b;
         }(),
         p::corrupt},
        {"block length raised", changed(20, 7, true), p::truncated},
        {"block length lowered", changed(20, 5, true), p::corrupt},
        {"block version", changed(86, 2, false), p::corrupt},
        {"block byte", changed(90, 0, false), p::corrupt},
        {"format 2's block in format 3", slot_file, p::corrupt},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.label);
        spill(path("bad"), f.content);
        checkpoint out;
        EXPECT_EQ(read_checkpoint(path("bad"), out).problem, f.want);
    }
    // Every single-bit error of a format-3 file is reported.
    const bytes good = sample_file_3();
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            bytes b = good;
            b[at] ^= static_cast<std::uint8_t>(1u << bit);
            spill(path("bad"), b);
            checkpoint out;
            ASSERT_NE(read_checkpoint(path("bad"), out).problem, p::none)
                << "byte " << at << " bit " << bit;
        }
    }
}

TEST_F(CheckpointDir, DamagedFilesAreClassifiedAndLeftUnchanged) {
    const checkpoint untouched = sample_checkpoint();
    for (const auto& f : bad_files()) {
        SCOPED_TRACE(f.label);
        spill(path("bad"), f.content);
        checkpoint out = untouched;
        out.method = "unchanged";
        const checkpoint before = out;
        const read_outcome r = read_checkpoint(path("bad"), out);
        EXPECT_EQ(r.problem, f.want) << describe(r.problem);
        EXPECT_EQ(r.error_number, 0);
        EXPECT_TRUE(out == before);
        EXPECT_EQ(slurp(path("bad")), f.content);
    }
}

// Every single-bit error anywhere in the file is reported, never read back
// as a checkpoint.
TEST_F(CheckpointDir, EveryFlippedBitIsReported) {
    const bytes good = sample_file();
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            spill(path("bad"), flipped(at, static_cast<std::uint8_t>(1u << bit)));
            checkpoint out;
            const read_outcome r = read_checkpoint(path("bad"), out);
            ASSERT_NE(r.problem, checkpoint_problem::none) << "byte " << at << " bit " << bit;
        }
    }
}

TEST_F(CheckpointDir, UnreadablePathsGiveTheirErrno) {
    checkpoint out;
    read_outcome r = read_checkpoint(path("missing"), out);
    EXPECT_EQ(r.problem, checkpoint_problem::cannot_open);
    EXPECT_EQ(r.error_number, ENOENT);

    r = read_checkpoint(dir_.string(), out);
    EXPECT_EQ(r.problem, checkpoint_problem::cannot_open);
    EXPECT_EQ(r.error_number, EISDIR);

    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    r = read_checkpoint(path("fifo"), out);  // must not wait for a writer
    EXPECT_EQ(r.problem, checkpoint_problem::cannot_open);
    EXPECT_EQ(r.error_number, EINVAL);
}

// ---- Atomic replacement ---------------------------------------------------------

// Runs write_checkpoint in a child whose files may not exceed `limit` bytes
// and returns the errno it gave, or -1 when the child did not exit normally
// (it was killed by SIGXFSZ, say). The test process keeps its own limits.
int write_under_size_limit(const std::string& p, const checkpoint& c, rlim_t limit,
                           bool ignore_signal) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (ignore_signal) ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(255);
        ::_exit(write_checkpoint(p, c) & 0xFF);
    }
    if (child < 0) return -2;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CheckpointDir, AFullDiskLeavesThePreviousCheckpoint) {
    ASSERT_EQ(write_checkpoint(path("run.ckpt"), sample_checkpoint()), 0);
    const bytes before = slurp(path("run.ckpt"));
    checkpoint bigger = sample_checkpoint();
    bigger.units_done = 18;
    bigger.payload = patterned(8192, 3);

    // With SIGXFSZ ignored, as a careful program does, and at its default,
    // which would end the process were the write not guarded.
    for (const bool ignore_signal : {true, false}) {
        SCOPED_TRACE(ignore_signal ? "SIGXFSZ ignored" : "SIGXFSZ default");
        EXPECT_EQ(write_under_size_limit(path("run.ckpt"), bigger, 4096, ignore_signal), EFBIG);
        EXPECT_EQ(slurp(path("run.ckpt")), before);
        checkpoint back;
        EXPECT_EQ(read_checkpoint(path("run.ckpt"), back).problem, checkpoint_problem::none);
        EXPECT_TRUE(back == sample_checkpoint());
        EXPECT_EQ(listing(), std::set<std::string>{"run.ckpt"});
    }
}

TEST_F(CheckpointDir, AReadOnlyDirectoryLeavesThePreviousCheckpoint) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_EQ(write_checkpoint(path("run.ckpt"), sample_checkpoint()), 0);
    const bytes before = slurp(path("run.ckpt"));
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    checkpoint next = sample_checkpoint();
    next.units_done = 18;
    EXPECT_EQ(write_checkpoint(path("run.ckpt"), next), EACCES);
    EXPECT_EQ(check_writable(path("run.ckpt")), EACCES);
    ::chmod(dir_.c_str(), 0755);
    EXPECT_EQ(slurp(path("run.ckpt")), before);
    EXPECT_EQ(listing(), std::set<std::string>{"run.ckpt"});
}

TEST_F(CheckpointDir, TargetsThatAreNotRegularFilesAreRefused) {
    ASSERT_TRUE(fs::create_directory(dir_ / "sub"));
    EXPECT_EQ(write_checkpoint(path("sub"), sample_checkpoint()), EISDIR);
    EXPECT_EQ(write_checkpoint(path("sub") + "/", sample_checkpoint()), EISDIR);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    EXPECT_EQ(write_checkpoint(path("fifo"), sample_checkpoint()), EINVAL);
    EXPECT_EQ(listing(), (std::set<std::string>{"fifo", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

// ---- check_writable ----------------------------------------------------------------

TEST_F(CheckpointDir, CheckWritableFindsWhatWouldFailLater) {
    spill(path("plain"), {1, 2, 3});
    ASSERT_TRUE(fs::create_directory(dir_ / "sub"));
    struct case_ {
        std::string label;
        std::string p;
        int want;
    };
    const std::vector<case_> cases = {
        {"missing directory", path("nowhere/run.ckpt"), ENOENT},
        {"a directory as the path", path("sub"), EISDIR},
        {"a path ending in a slash", path("sub") + "/", EISDIR},
        {"a file as the directory", path("plain/run.ckpt"), ENOTDIR},
        {"a new file", path("run.ckpt"), 0},
        {"an existing checkpoint", path("plain"), 0},
        {"a device", "/dev/null", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(check_writable(c.p), c.want) << std::strerror(c.want);
        EXPECT_EQ(listing(), (std::set<std::string>{"plain", "sub"}));
        EXPECT_EQ(slurp(path("plain")), (bytes{1, 2, 3}));
        EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    }
}

// Two long names that share their first 64 bytes have temporaries of their
// own: a save of one leaves the other's save in progress alone, even in the
// same process. A name of NAME_MAX bytes still saves, with nothing left.
TEST_F(CheckpointDir, LongNamesKeepTheirOwnTemporaries) {
    const std::string start(64, 'a');
    const std::string other = start + "-other.ckpt";
    ASSERT_EQ(check_writable(path(other)), 0);
    // The temporary that a save of `other` by this process holds open.
    const std::string prefix = "." + other.substr(0, 64);
    const std::string own = prefix + other.substr(64) + ".tmp." + std::to_string(::getpid()) + ".0";
    const std::string cut = prefix + ".tmp." + std::to_string(::getpid()) + ".0";
    std::set<std::string> before;
    for (const std::string& name : {own, cut}) {
        if (name.size() > NAME_MAX) continue;
        spill(path(name), {1});
        before.insert(name);
    }
    ASSERT_EQ(write_checkpoint(path(start + "-one.ckpt"), sample_checkpoint()), 0);
    std::set<std::string> after = listing();
    EXPECT_EQ(after.erase(start + "-one.ckpt"), 1u);
    // What the save of `other` may have made is still there.
    for (const std::string& name : before)
        EXPECT_EQ(after.count(name), 1u) << name;

    for (const std::size_t size : {std::size_t{NAME_MAX} - 1, std::size_t{NAME_MAX}}) {
        SCOPED_TRACE(size);
        const std::string longest(size, 'b');
        EXPECT_EQ(check_writable(path(longest)), 0);
        ASSERT_EQ(write_checkpoint(path(longest), sample_checkpoint()), 0);
        EXPECT_EQ(slurp(path(longest)), sample_file());
        fs::remove(path(longest));
    }
}

// The locks of two long names that share their first 240 bytes are two
// locks; one name is one lock, and a name of NAME_MAX bytes locks too.
TEST_F(CheckpointDir, LongNamesHaveLocksOfTheirOwn) {
    const std::string start(240, 'c');
    checkpoint_lock one;
    checkpoint_lock other;
    checkpoint_lock again;
    ASSERT_EQ(one.acquire(path(start + "-one.ckpt")), 0);
    EXPECT_EQ(other.acquire(path(start + "-other.ckpt")), 0);
    EXPECT_EQ(again.acquire(path(start + "-one.ckpt")), EWOULDBLOCK);
    checkpoint_lock longest;
    EXPECT_EQ(longest.acquire(path(std::string(NAME_MAX, 'd'))), 0);
}

TEST_F(CheckpointDir, ARelativePathMeansTheWorkingDirectory) {
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    const int checked = check_writable("run.ckpt");
    const int written = write_checkpoint("run.ckpt", sample_checkpoint());
    fs::current_path(here);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(slurp(path("run.ckpt")), sample_file());
}

// ---- Forged checkpoints --------------------------------------------------------

// A real checkpoint's bytes, edited as a forger would: header fields at
// their offsets, the direct method's payload by its layout (the carry's
// count and P − 1 tail vects, then D hits, the incomplete byte, the number
// of hit sets and the sets), and the checksum rebuilt.
struct forger {
    bytes file;
    std::size_t P = 0;  // vects a shot takes
    std::size_t D = 0;  // diagrams

    static constexpr std::size_t payload = 86;
    std::size_t tail(std::size_t i) const { return payload + 8 + 12 * i; }
    std::size_t hits(std::size_t d) const { return tail(P - 1) + 8 * d; }
    std::size_t incomplete() const { return hits(D); }
    std::size_t entries() const { return incomplete() + 1; }
    std::size_t set(std::size_t e) const { return entries() + 8 + 12 * e; }

    std::uint64_t u64(std::size_t at) const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(file.at(at + i)) << (8 * i);
        return v;
    }
    forger& put(std::size_t at, std::uint64_t v, std::size_t size = 8) {
        for (std::size_t i = 0; i < size; ++i)
            file.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    bytes sealed() const {
        bytes b = file;
        reseal(b);
        return b;
    }
};

using quorbel::testing::Args;
using quorbel::testing::Child;
using quorbel::testing::Outcome;

// Each field rule, broken in a file whose checksum is valid: refused as
// corrupt with status 255, within a second, the file's bytes unchanged.
TEST_F(CheckpointDir, ForgedCheckpointsAreRefusedByTheProgram) {
    // Order 4 with -J, so the sets of diagrams hit together are saved.
    const std::string good = path("good.ck");
    const Outcome made = quorbel::testing::run(
        {"-c", "-s", "5", "-N", "200000", "-j", "2", "-o", good, "-J", path("good.json"), "4"});
    ASSERT_EQ(made.status, 0) << made.err;
    forger f{slurp(good), 3, 2};
    ASSERT_EQ(f.u64(12), f.file.size() - 90) << "payload length";
    ASSERT_EQ(f.set(f.u64(f.entries())) + 4, f.file.size()) << "the direct payload's layout";
    ASSERT_GE(f.u64(f.entries()), 2u);
    const std::uint64_t shots = f.u64(69);
    const std::uint64_t units = f.u64(61);
    const std::uint64_t hits0 = f.u64(f.hits(0));

    const std::string tree = path("tree.ck");
    ASSERT_EQ(quorbel::testing::run({"-c", "-m", "tree", "-s", "5", "-N", "5000", "-o", tree, "5"})
                  .status,
              0);
    forger t{slurp(tree), 0, 0};

    const struct {
        const char* rule;
        bytes content;
        Args extra;
    } rows[] = {
        // The header.
        {"samples asked -5", forger(f).put(53, static_cast<std::uint64_t>(-5)).sealed(), {}},
        {"samples asked 0", forger(f).put(53, 0).sealed(), {}},
        {"samples asked 2^63 - 1", forger(f).put(53, (std::uint64_t{1} << 63) - 1).sealed(), {}},
        {"samples asked beyond -N's limit", forger(f).put(53, std::uint64_t{1} << 62).sealed(), {}},
        {"samples done above samples asked", forger(f).put(69, 200001).sealed(), {}},
        {"samples done not the carry's", forger(f).put(69, shots - 1).sealed(), {}},
        {"units done 2^62", forger(f).put(61, std::uint64_t{1} << 62).sealed(), {}},
        {"units done 2^62, tree",
         forger(t).put(61, std::uint64_t{1} << 62).sealed(),
         {"-m", "tree"}},
        // Resumed with more samples, a run's own check would pass it.
        {"samples asked below samples done, tree, resumed with more",
         forger(t).put(53, t.u64(69) - 1).sealed(),
         {"-m", "tree", "-N", "100000"}},
        {"units done one more than the carry's", forger(f).put(61, units + 1).sealed(), {}},
        {"units done one fewer than the carry's", forger(f).put(61, units - 1).sealed(), {}},
        {"seed beyond 32 bits", forger(f).put(45, std::uint64_t{5} << 32 | 5).sealed(), {}},
        {"clock byte 2", forger(f).put(77, 2, 1).sealed(), {}},
        // The direct method's carry.
        {"carry count beyond what the units can accept",
         forger(f).put(f.payload, units * 16384 + 1).sealed(),
         {}},
        {"carry count far below what the units accept", forger(f).put(f.payload, 3).sealed(), {}},
        {"tail vect outside its ball", forger(f).put(f.tail(0), 0x40000000, 4).sealed(), {}},
        {"tail vect inside its ball but not the stream's",
         forger(f).put(f.tail(1), 12345, 4).sealed(),
         {}},
        // The direct method's tally.
        {"negative hits",
         forger(f).put(f.hits(0), static_cast<std::uint64_t>(-2204890824704)).sealed(),
         {}},
        {"more hits than shots", forger(f).put(f.hits(1), shots + 1).sealed(), {}},
        {"hits that disagree with their sets", forger(f).put(f.hits(0), hits0 - 1).sealed(), {}},
        {"incomplete byte 2", forger(f).put(f.incomplete(), 2, 1).sealed(), {}},
        {"2^60 hit sets, before any is stored",
         forger(f).put(f.entries(), std::uint64_t{1} << 60).sealed(),
         {}},
        {"a set of no diagram", forger(f).put(f.set(0), 0, 4).sealed(), {}},
        {"a set beyond the evaluator's lanes",
         forger(f).put(f.set(2), std::uint64_t{1} << 24, 4).sealed(),
         {}},
        {"sets out of order",
         forger(f).put(f.set(0), f.u64(f.set(1)) & 0xFFFFFFFFu, 4).sealed(),
         {}},
        {"a set hit no time", forger(f).put(f.set(0) + 4, 0).sealed(), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        const std::string bad = path("bad.ck");
        spill(bad, row.content);
        Args args = {"-c"};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        for (const char* a : {"-r", bad.c_str(), row.extra.empty() ? "4" : "5"})
            args.emplace_back(a);
        const auto t0 = std::chrono::steady_clock::now();
        Child child(args);
        const bool ended = child.wait_for(std::chrono::seconds(1));
        EXPECT_TRUE(ended) << "still running after a second";
        const Outcome o = child.finish();
        EXPECT_EQ(o.status, 255);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "Cannot resume from '" + bad + "': checkpoint is corrupt.\n");
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
        EXPECT_EQ(slurp(bad), row.content) << "the file was changed";
    }
    // The unforged files still resume.
    EXPECT_EQ(quorbel::testing::run({"-c", "-r", good, "4"}).status, 0);
}

// A 4 GiB sparse file is refused at once, by its size, with the status of a
// bad checkpoint rather than a lack of memory.
TEST_F(CheckpointDir, AHugeFileIsRefusedByTheProgramAtOnce) {
    bytes head = sample_file();
    head.resize(20);
    const std::uint64_t size = std::uint64_t{4} << 30;
    for (int i = 0; i < 8; ++i)
        head[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((size - 90) >> (8 * i));
    spill(path("huge.ck"), head);
    ASSERT_EQ(::truncate(path("huge.ck").c_str(), static_cast<off_t>(size)), 0);
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome o = quorbel::testing::run({"-c", "-r", path("huge.ck"), "4"});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.err, "Cannot resume from '" + path("huge.ck") + "': checkpoint is corrupt.\n");
}

// ---- byte_reader ---------------------------------------------------------------------

TEST(ByteReader, ShortInputFailsWithoutMovingOrWriting) {
    bytes b;
    put_u16(b, 0xBEEF);
    put_u128(b, (static_cast<u128>(0x0123456789ABCDEFu) << 64) | 0xFEDCBA9876543210u);
    put_u8(b, 7);
    byte_reader in(b);
    std::uint16_t a = 0;
    u128 w = 0;
    ASSERT_TRUE(in.get_u16(a));
    ASSERT_TRUE(in.get_u128(w));
    EXPECT_EQ(a, 0xBEEF);
    EXPECT_EQ(static_cast<std::uint64_t>(w >> 64), 0x0123456789ABCDEFu);
    EXPECT_EQ(static_cast<std::uint64_t>(w), 0xFEDCBA9876543210u);
    std::uint32_t x = 99;
    EXPECT_FALSE(in.get_u32(x));
    EXPECT_EQ(x, 99u);
    EXPECT_EQ(in.position(), 18u);
    std::uint8_t y = 0;
    EXPECT_FALSE(in.get_u8(y)) << "a failed reader stays failed";
    EXPECT_FALSE(in.ok());
}

}  // namespace
}  // namespace quorbel::run
