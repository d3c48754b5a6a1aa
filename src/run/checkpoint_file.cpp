// Reading and atomically replacing checkpoint files (POSIX open, write,
// fsync, rename).
//
// Layout, format version 2. Every integer is little-endian; signed ones are
// stored as their two's-complement pattern, the target as the bit pattern of
// an IEEE 754 double.
//
//   offset  size  field
//        0     8  magic "QUORBELC"
//        8     4  u32 format version (1)
//       12     8  u64 payload length P
//       20     1  u8  method name length m, 1 … 16
//       21    16  method name: m bytes, then zero bytes
//       37     4  i32 order
//       41     4  i32 dimension
//       45     8  i64 seed
//       53     8  i64 samples asked
//       61     8  u64 units done
//       69     8  u64 samples done
//       77     1  u8  seed from the clock: 0 or 1
//       78     8  f64 target: the relative error the run stops at; 0: none
//       86     P  payload
//     86+P     4  u32 CRC-32C of bytes 0 … 85+P
//
// The file is 90 + P bytes. Version 1 had neither byte 77 nor the target (the
// payload at 77, 81 + P bytes); it is still read, as a run whose seed was
// given and that has no target. The version comes before anything
// that a later format might move, so a newer file is recognised as such even when the rest of its
// layout (or its checksum) differs; the payload length comes next, so a cut file is told apart from
// a damaged one from its first 20 bytes.
//
// CRC-32C is the Castagnoli polynomial 0x1EDC6F41 (reflected 0x82F63B78),
// initial value and final xor 0xFFFFFFFF, input and output reflected:
// G. Castagnoli, S. Bräuer, M. Herrmann, "Optimization of cyclic redundancy-
// check codes with 24 and 32 parity bits", IEEE Trans. Commun. 41 (1993)
// 883–892; the same parameters as RFC 3720 §12.1. Its check value, the CRC of
// "123456789", is 0xE3069283. Any error burst of up to 32 bits, so any one
// damaged byte, changes it.
#include "run/checkpoint_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "run/bytes.hpp"

namespace quorbel::run {

namespace {

constexpr std::array<std::uint8_t, 8> magic = {'Q', 'U', 'O', 'R', 'B', 'E', 'L', 'C'};
constexpr std::uint32_t format_version = 2;

constexpr std::size_t fields_offset = 20;
constexpr std::size_t header_size = 86;
constexpr std::size_t header_size_v1 = 77;
constexpr std::size_t checksum_size = 4;

constexpr std::array<std::uint32_t, 256> make_crc32c_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t r = b;
        for (int i = 0; i < 8; ++i)
            r = (r & 1u) != 0 ? (r >> 1) ^ 0x82F63B78u : r >> 1;
        table[b] = r;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crc32c_table = make_crc32c_table();

std::uint32_t crc32c(std::span<const std::uint8_t> bytes) {
    std::uint32_t r = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes)
        r = (r >> 8) ^ crc32c_table[(r ^ b) & 0xFFu];
    return r ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> encode(const checkpoint& c) {
    std::vector<std::uint8_t> out;
    out.reserve(header_size + c.payload.size() + checksum_size);
    put_bytes(out, magic);
    put_u32(out, format_version);
    put_u64(out, c.payload.size());
    put_u8(out, static_cast<std::uint8_t>(c.method.size()));
    for (std::size_t i = 0; i < checkpoint_method_capacity; ++i)
        put_u8(out, i < c.method.size() ? static_cast<std::uint8_t>(c.method[i]) : 0);
    put_i32(out, c.order);
    put_i32(out, c.dimension);
    put_i64(out, c.seed);
    put_i64(out, c.samples_asked);
    put_u64(out, c.units_done);
    put_u64(out, c.samples_done);
    put_u8(out, c.seed_from_clock ? 1 : 0);
    put_u64(out, std::bit_cast<std::uint64_t>(c.target));
    put_bytes(out, c.payload);
    put_u32(out, crc32c(out));
    return out;
}

// Classifies the bytes of a file and, when they are a checkpoint, decodes it.
checkpoint_problem decode(std::span<const std::uint8_t> bytes, checkpoint& out) {
    if (bytes.empty()) return checkpoint_problem::empty;
    const std::size_t seen = bytes.size() < magic.size() ? bytes.size() : magic.size();
    if (std::memcmp(bytes.data(), magic.data(), seen) != 0) return checkpoint_problem::foreign;

    byte_reader head(bytes.subspan(seen));
    std::uint32_t version = 0;
    if (seen < magic.size() || !head.get_u32(version)) return checkpoint_problem::truncated;
    if (version > format_version) return checkpoint_problem::newer_version;
    std::uint64_t payload_size = 0;
    if (!head.get_u64(payload_size)) return checkpoint_problem::truncated;
    const std::uint64_t frame = (version == 1 ? header_size_v1 : header_size) + checksum_size;
    if (payload_size > UINT64_MAX - frame || bytes.size() < payload_size + frame)
        return checkpoint_problem::truncated;
    // Bytes past the end the header gives: its length field was damaged.
    if (bytes.size() > payload_size + frame) return checkpoint_problem::corrupt;

    const std::size_t body = bytes.size() - checksum_size;
    byte_reader tail(bytes.subspan(body));
    std::uint32_t stored = 0;
    tail.get_u32(stored);
    if (crc32c(bytes.first(body)) != stored) return checkpoint_problem::corrupt;
    if (version == 0) return checkpoint_problem::corrupt;

    byte_reader in(bytes.subspan(fields_offset, body - fields_offset));
    std::uint8_t method_size = 0;
    std::array<std::uint8_t, checkpoint_method_capacity> name{};
    checkpoint c;
    in.get_u8(method_size);
    in.get_bytes(name);
    in.get_i32(c.order);
    in.get_i32(c.dimension);
    in.get_i64(c.seed);
    in.get_i64(c.samples_asked);
    in.get_u64(c.units_done);
    in.get_u64(c.samples_done);
    if (version >= 2) {
        std::uint8_t from_clock = 0;
        std::uint64_t target = 0;
        in.get_u8(from_clock);
        if (from_clock > 1) return checkpoint_problem::corrupt;
        c.seed_from_clock = from_clock == 1;
        in.get_u64(target);
        c.target = std::bit_cast<double>(target);
        if (!(c.target >= 0.0) || !std::isfinite(c.target)) return checkpoint_problem::corrupt;
    }
    if (!in.ok() || in.remaining() != payload_size) return checkpoint_problem::corrupt;
    if (method_size == 0 || method_size > name.size()) return checkpoint_problem::corrupt;
    for (std::size_t i = method_size; i < name.size(); ++i)
        if (name[i] != 0) return checkpoint_problem::corrupt;
    c.method.assign(name.begin(), name.begin() + method_size);
    c.payload.resize(in.remaining());
    in.get_bytes(c.payload);
    out = std::move(c);
    return checkpoint_problem::none;
}

// Closes fd on every path out of a scope.
class descriptor {
  public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and returns the errno of close, or 0.
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

int write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

// Holds SIGXFSZ back from the calling thread while a file is written, so a
// file-size limit ends the write with EFBIG instead of ending the process,
// and discards the one signal the failing write raised before unblocking.
class file_size_signal_held {
  public:
    file_size_signal_held() {
        sigemptyset(&only_);
        sigaddset(&only_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &only_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        pending_before_ = sigismember(&pending, SIGXFSZ) == 1;
    }
    file_size_signal_held(const file_size_signal_held&) = delete;
    file_size_signal_held& operator=(const file_size_signal_held&) = delete;
    ~file_size_signal_held() {
        const int saved = errno;
        sigset_t pending;
        sigpending(&pending);
        if (!pending_before_ && sigismember(&pending, SIGXFSZ) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&only_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = saved;
    }

  private:
    sigset_t only_{};
    sigset_t previous_{};
    bool pending_before_ = false;
};

// Where a path's file lives: the directory to sync, the prefix that places a
// sibling beside it, and the file's own name.
struct placement {
    std::string directory;
    std::string prefix;
    std::string name;
};

placement place(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", "", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(0, slash + 1),
            path.substr(slash + 1)};
}

// Refuses a path whose existing file is not one a checkpoint may replace.
int check_target(const std::string& path, const placement& where) {
    if (where.name.empty()) return EISDIR;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    return 0;
}

// Creates a new file beside the target, exclusively so that two writers never
// share one; its name starts with a dot and holds the process id.
int create_sibling(const placement& where, std::string& name, int& fd) {
    // Long names are cut so the sibling's name stays within NAME_MAX.
    const std::string stem =
        where.prefix + "." + where.name.substr(0, 64) + ".tmp." + std::to_string(::getpid()) + ".";
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        name = stem + std::to_string(attempt);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Syncs a directory so a rename in it survives a crash. File systems that
// cannot sync a directory say EINVAL; the rename stands regardless.
int sync_directory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    descriptor dir(fd);
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return errno;
    return dir.close();
}

}  // namespace

const char* describe(checkpoint_problem problem) {
    switch (problem) {
        case checkpoint_problem::none:
            return "checkpoint is valid";
        case checkpoint_problem::cannot_open:
            return "checkpoint cannot be read";
        case checkpoint_problem::empty:
            return "checkpoint is empty";
        case checkpoint_problem::truncated:
            return "checkpoint is truncated";
        case checkpoint_problem::corrupt:
            return "checkpoint is corrupt";
        case checkpoint_problem::foreign:
            return "not a checkpoint of this program";
        case checkpoint_problem::newer_version:
            return "checkpoint is from a newer version of this program";
    }
    return "checkpoint is corrupt";
}

read_outcome read_checkpoint(const std::string& path, checkpoint& out) {
    std::vector<std::uint8_t> bytes;
    const read_outcome got = read_checkpoint_bytes(path, bytes);
    if (got.problem != checkpoint_problem::none) return got;
    return {decode(bytes, out), 0};
}

checkpoint_problem decode_checkpoint(std::span<const std::uint8_t> bytes, checkpoint& out) {
    return decode(bytes, out);
}

read_outcome read_checkpoint_bytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // Non-blocking only so that a pipe given as the path cannot hang the open;
    // it is refused just after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {checkpoint_problem::cannot_open, errno};
    descriptor file(fd);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return {checkpoint_problem::cannot_open, errno};
    if (S_ISDIR(st.st_mode)) return {checkpoint_problem::cannot_open, EISDIR};
    if (!S_ISREG(st.st_mode)) return {checkpoint_problem::cannot_open, EINVAL};

    // The size is only a first guess: the file is read to its end.
    bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {checkpoint_problem::cannot_open, errno};
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return {};
}

int write_checkpoint(const std::string& path, const checkpoint& c) {
    if (c.method.empty() || c.method.size() > checkpoint_method_capacity) return EINVAL;
    const placement where = place(path);
    if (const int refused = check_target(path, where); refused != 0) return refused;
    const std::vector<std::uint8_t> bytes = encode(c);

    std::string sibling;
    int fd = -1;
    if (const int failed = create_sibling(where, sibling, fd); failed != 0) return failed;
    int failed = 0;
    {
        descriptor file(fd);
        {
            const file_size_signal_held held;
            failed = write_all(file.get(), bytes);
        }
        if (failed == 0 && ::fsync(file.get()) != 0) failed = errno;
        const int closed = file.close();
        if (failed == 0) failed = closed;
    }
    if (failed == 0 && ::rename(sibling.c_str(), path.c_str()) != 0) failed = errno;
    if (failed != 0) {
        ::unlink(sibling.c_str());
        return failed;
    }
    return sync_directory(where.directory);
}

int check_writable(const std::string& path) {
    const placement where = place(path);
    if (const int refused = check_target(path, where); refused != 0) return refused;
    std::string sibling;
    int fd = -1;
    if (const int failed = create_sibling(where, sibling, fd); failed != 0) return failed;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    const int removed = ::unlink(sibling.c_str()) == 0 ? 0 : errno;
    return closed != 0 ? closed : removed;
}

}  // namespace quorbel::run
