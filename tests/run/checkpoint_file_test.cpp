// The checkpoint file checked byte by byte against its documented layout and
// a bit-at-a-time CRC-32C, every kind of damaged file classified without the
// file being touched, and replacement that leaves the previous checkpoint
// whole when the disk refuses the new one.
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

checkpoint sample_checkpoint() {
    checkpoint c;
    c.method = "direct";
    c.order = 5;
    c.dimension = 3;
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
class checkpoint_dir : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "checkpoint-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr) << std::strerror(errno);
        dir_ = templ;
    }
    void TearDown() override {
        ::chmod(dir_.c_str(), 0755);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static bytes slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

    fs::path dir_;
};

// ---- Layout ---------------------------------------------------------------

TEST(crc32c_reference, check_value_of_the_catalogue) {
    const char* text = "123456789";
    EXPECT_EQ(crc32c_bitwise(reinterpret_cast<const std::uint8_t*>(text), 9), 0xE3069283u);
}

TEST_F(checkpoint_dir, bytes_follow_the_documented_layout) {
    checkpoint c;
    c.method = "tree";
    c.order = -2;
    c.dimension = 0x01020304;
    c.seed = -1;
    c.samples_asked = 0x1122334455667788;
    c.units_done = 0x0102030405060708u;
    c.samples_done = 42;
    c.seed_from_clock = true;
    c.target = 0.5;  // 0x3FE0000000000000
    c.payload = {0xAA, 0xBB, 0xCC};

    bytes want = {'Q', 'U', 'O', 'R', 'B', 'E', 'L', 'C', 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4};
    const bytes name = {'t', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    want.insert(want.end(), name.begin(), name.end());
    const bytes fields = {0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33,
                          0x22, 0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 42,
                          0,    0,    0,    0,    0,    0,    0,    1,    0,    0,    0,
                          0,    0,    0,    0xE0, 0x3F, 0xAA, 0xBB, 0xCC};
    want.insert(want.end(), fields.begin(), fields.end());
    want.resize(want.size() + 4);
    reseal(want);
    ASSERT_EQ(want.size(), 90u + 3u);

    ASSERT_EQ(write_checkpoint(path("c"), c), 0);
    EXPECT_EQ(slurp(path("c")), want);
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

    checkpoint low;
    low.method = "a";
    low.order = std::numeric_limits<std::int32_t>::min();
    low.dimension = std::numeric_limits<std::int32_t>::min();
    low.seed = std::numeric_limits<std::int64_t>::min();
    low.samples_asked = std::numeric_limits<std::int64_t>::min();
    low.units_done = 0;
    low.samples_done = 0;
    low.payload = {0};
    cases.push_back({"lowest values", low});

    checkpoint high;
    high.method = "sixteen-bytes-ok";
    high.order = std::numeric_limits<std::int32_t>::max();
    high.dimension = std::numeric_limits<std::int32_t>::max();
    high.seed = std::numeric_limits<std::int64_t>::max();
    high.samples_asked = std::numeric_limits<std::int64_t>::max();
    high.units_done = std::numeric_limits<std::uint64_t>::max();
    high.samples_done = std::numeric_limits<std::uint64_t>::max();
    high.payload = bytes(300, 0xFF);
    cases.push_back({"highest values", high});

    checkpoint odd = sample_checkpoint();
    odd.method = std::string("x\0\xFFy", 4);  // a name is bytes, not text
    odd.seed = 0xFFFFFFFF;                    // a negative 32-bit seed's pattern
    cases.push_back({"name with zero and high bytes", odd});
    return cases;
}

TEST_F(checkpoint_dir, round_trip_keeps_every_field) {
    for (const auto& [label, c] : round_trip_cases()) {
        SCOPED_TRACE(label);
        ASSERT_EQ(write_checkpoint(path("run.ckpt"), c), 0);
        checkpoint back;
        const read_outcome r = read_checkpoint(path("run.ckpt"), back);
        EXPECT_EQ(r.problem, checkpoint_problem::none);
        EXPECT_EQ(r.error_number, 0);
        EXPECT_TRUE(back == c);
        EXPECT_EQ(slurp(path("run.ckpt")).size(), 90 + c.payload.size());
        EXPECT_EQ(listing(), std::set<std::string>{"run.ckpt"});
    }
}

TEST_F(checkpoint_dir, rewriting_replaces_the_previous_checkpoint) {
    checkpoint c = sample_checkpoint();
    ASSERT_EQ(write_checkpoint(path("run.ckpt"), c), 0);
    c.units_done += 1;
    c.payload = patterned(3, 1);  // shorter than before: no stale tail may stay
    ASSERT_EQ(write_checkpoint(path("run.ckpt"), c), 0);
    checkpoint back;
    EXPECT_EQ(read_checkpoint(path("run.ckpt"), back).problem, checkpoint_problem::none);
    EXPECT_TRUE(back == c);
}

TEST_F(checkpoint_dir, file_mode_is_0644_less_the_umask) {
    const mode_t old = ::umask(027);
    const int rc = write_checkpoint(path("run.ckpt"), sample_checkpoint());
    ::umask(old);
    ASSERT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path("run.ckpt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(checkpoint_dir, method_names_outside_1_to_16_bytes_are_refused) {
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
    put_i32(b, c.dimension);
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
    newer[8] = 3;
    reseal(newer);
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
        {"version 3, valid checksum", newer, p::newer_version},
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

TEST_F(checkpoint_dir, sample_file_is_what_the_writer_writes) {
    ASSERT_EQ(write_checkpoint(path("c"), sample_checkpoint()), 0);
    EXPECT_EQ(slurp(path("c")), sample_file());
}

// A file of the format before the target is read, as a run without one.
TEST_F(checkpoint_dir, version_1_is_read_with_no_target) {
    spill(path("old"), sample_file_v1());
    checkpoint got;
    ASSERT_EQ(read_checkpoint(path("old"), got).problem, checkpoint_problem::none);
    checkpoint want = sample_checkpoint();
    want.seed_from_clock = false;
    want.target = 0.0;
    EXPECT_EQ(got, want);
}

TEST_F(checkpoint_dir, damaged_files_are_classified_and_left_unchanged) {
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
TEST_F(checkpoint_dir, every_flipped_bit_is_reported) {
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

TEST_F(checkpoint_dir, unreadable_paths_give_their_errno) {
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

TEST_F(checkpoint_dir, a_full_disk_leaves_the_previous_checkpoint) {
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

TEST_F(checkpoint_dir, a_read_only_directory_leaves_the_previous_checkpoint) {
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

TEST_F(checkpoint_dir, targets_that_are_not_regular_files_are_refused) {
    ASSERT_TRUE(fs::create_directory(dir_ / "sub"));
    EXPECT_EQ(write_checkpoint(path("sub"), sample_checkpoint()), EISDIR);
    EXPECT_EQ(write_checkpoint(path("sub") + "/", sample_checkpoint()), EISDIR);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    EXPECT_EQ(write_checkpoint(path("fifo"), sample_checkpoint()), EINVAL);
    EXPECT_EQ(listing(), (std::set<std::string>{"fifo", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

// ---- check_writable ----------------------------------------------------------------

TEST_F(checkpoint_dir, check_writable_finds_what_would_fail_later) {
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

TEST_F(checkpoint_dir, a_relative_path_means_the_working_directory) {
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    const int checked = check_writable("run.ckpt");
    const int written = write_checkpoint("run.ckpt", sample_checkpoint());
    fs::current_path(here);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(slurp(path("run.ckpt")), sample_file());
}

// ---- byte_reader ---------------------------------------------------------------------

TEST(byte_reader, short_input_fails_without_moving_or_writing) {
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
