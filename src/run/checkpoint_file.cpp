// Reading and atomically replacing checkpoint files (POSIX open, write,
// fsync, rename).
//
// Layout, format version 2. Every integer is little-endian; signed ones are
// stored as their two's-complement pattern, the target as the bit pattern of
// an IEEE 754 double.
//
//   offset  size  field
//        0     8  magic "QUORBELC"
//        8     4  u32 format version (2)
//       12     8  u64 payload length P
//       20     1  u8  method name length m, 1 … 16
//       21    16  method name: m bytes, then zero bytes
//       37     4  i32 order
//       41     4  the method's parameter block, version 0 (the tree
//                 method's: its dimension as an i32; the direct method's: 3)
//       45     8  i64 seed
//       53     8  i64 samples asked
//       61     8  u64 units done
//       69     8  u64 samples done
//       77     1  u8  seed from the clock: 0 or 1
//       78     8  f64 target: the relative error the run stops at; 0: none
//       86     P  payload
//     86+P     4  u32 CRC-32C of bytes 0 … 85+P
//
// The file is 90 + P bytes. Version 1 had neither byte 77 nor the target
// (the payload at 77, 81 + P bytes); it is still read, as a run whose seed
// was given and that has no target.
//
// Format version 3 holds a parameter block of any version and of up to 256
// bytes; it is written only for a block that format 2 cannot hold, so the
// checkpoints of the methods' first block layouts stay in format 2:
//
//        0     8  magic "QUORBELC"
//        8     4  u32 format version (3)
//       12     8  u64 payload length P
//       20     4  u32 parameter block length K, 0 … 256
//       24     1  u8  method name length m, 1 … 16
//       25    16  method name
//       41     4  i32 order
//       45    41  seed, samples asked, units done, samples done, the clock
//                 byte and the target, as in format 2
//       86     1  u8  parameter block version
//       87     K  parameter block
//     87+K     P  payload
//   87+K+P     4  u32 CRC-32C of bytes 0 … 86+K+P
//
// The version comes before anything that a later format might move, so a
// newer file is recognised as such even when the rest of its layout (or its
// checksum) differs; the lengths come next, so a cut file is told apart from
// a damaged one from its first bytes, and a file far longer than any
// checkpoint is refused before it is read.
//
// CRC-32C is the Castagnoli polynomial 0x1EDC6F41 (reflected 0x82F63B78),
// initial value and final xor 0xFFFFFFFF, input and output reflected:
// G. Castagnoli, S. Bräuer, M. Herrmann, "Optimization of cyclic redundancy-
// check codes with 24 and 32 parity bits", IEEE Trans. Commun. 41 (1993)
// 883–892; the same parameters as RFC 3720 §12.1. Its check value, the CRC of
// "123456789", is 0xE3069283. Any error burst of up to 32 bits, so any one
// damaged byte, changes it.
#include "run/checkpoint_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>

#include "run/bytes.hpp"
#include "run/file_size_signal.hpp"
#include "run/limits.hpp"
#include "run/sibling_name.hpp"

namespace quorbel::run {

namespace {

constexpr std::array<std::uint8_t, 8> magic = {'Q', 'U', 'O', 'R', 'B', 'E', 'L', 'C'};
constexpr std::uint32_t format_version = 3;
// The format of the blocks of version 0 and four bytes.
constexpr std::uint32_t slot_format_version = 2;
constexpr std::size_t slot_size = 4;

// Magic, version, payload length, and from format 3 the block length.
constexpr std::size_t prefix_size(std::uint32_t version) {
    return version >= 3 ? 24 : 20;
}
constexpr std::size_t longest_prefix = 24;
constexpr std::size_t checksum_size = 4;

// The header's size in a format version, with a parameter block of
// block_size bytes: version 1 lacks the clock byte and the target; from
// version 3 the block has a length and a version of its own.
constexpr std::size_t header_size(std::uint32_t version, std::size_t block_size) {
    if (version >= 3) return 87 + block_size;
    return version == 1 ? 77 : 86;
}

// Whether format 2 can hold the block: version 0, in its four bytes.
bool fits_slot(const parameter_block& p) {
    return p.version == 0 && p.bytes.size() == slot_size;
}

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
    const bool slot = fits_slot(c.parameters);
    const std::uint32_t version = slot ? slot_format_version : format_version;
    std::vector<std::uint8_t> out;
    out.reserve(header_size(version, c.parameters.bytes.size()) + c.payload.size() + checksum_size);
    put_bytes(out, magic);
    put_u32(out, version);
    put_u64(out, c.payload.size());
    if (!slot) put_u32(out, static_cast<std::uint32_t>(c.parameters.bytes.size()));
    put_u8(out, static_cast<std::uint8_t>(c.method.size()));
    for (std::size_t i = 0; i < checkpoint_method_capacity; ++i)
        put_u8(out, i < c.method.size() ? static_cast<std::uint8_t>(c.method[i]) : 0);
    put_i32(out, c.order);
    if (slot) put_bytes(out, c.parameters.bytes);
    put_i64(out, c.seed);
    put_i64(out, c.samples_asked);
    put_u64(out, c.units_done);
    put_u64(out, c.samples_done);
    put_u8(out, c.seed_from_clock ? 1 : 0);
    put_u64(out, std::bit_cast<std::uint64_t>(c.target));
    if (!slot) {
        put_u8(out, c.parameters.version);
        put_bytes(out, c.parameters.bytes);
    }
    put_bytes(out, c.payload);
    put_u32(out, crc32c(out));
    return out;
}

// What the first bytes of a file of `size` bytes say: a problem, or none with
// the format version, the payload length and the parameter block's length.
// Needs min(size, 24) bytes.
struct framing {
    std::uint32_t version = 0;
    std::uint64_t payload_size = 0;
    std::uint32_t block_size = slot_size;
};

checkpoint_problem classify_prefix(std::span<const std::uint8_t> prefix, std::uint64_t size,
                                   framing& f) {
    if (size == 0) return checkpoint_problem::empty;
    const std::size_t seen = prefix.size() < magic.size() ? prefix.size() : magic.size();
    if (std::memcmp(prefix.data(), magic.data(), seen) != 0) return checkpoint_problem::foreign;
    byte_reader head(prefix.subspan(seen));
    if (seen < magic.size() || !head.get_u32(f.version)) return checkpoint_problem::truncated;
    if (f.version > format_version) return checkpoint_problem::newer_version;
    if (!head.get_u64(f.payload_size)) return checkpoint_problem::truncated;
    if (f.version >= 3 && !head.get_u32(f.block_size)) return checkpoint_problem::truncated;
    if (f.block_size > checkpoint_parameters_capacity) return checkpoint_problem::corrupt;
    const std::uint64_t frame = header_size(f.version, f.block_size) + checksum_size;
    if (f.payload_size > UINT64_MAX - frame || size < f.payload_size + frame)
        return checkpoint_problem::truncated;
    // Bytes past the end the header gives: its length field was damaged.
    if (size > f.payload_size + frame) return checkpoint_problem::corrupt;
    if (f.payload_size > max_payload) return checkpoint_problem::corrupt;
    return checkpoint_problem::none;
}

// The header fields as this program writes them; false for any other value.
bool possible(const checkpoint& c) {
    // The samples done are the method's to check against its units: a table
    // counts a hundred a unit, more than the count asked of any one entry.
    return c.seed >= INT32_MIN && c.seed <= INT32_MAX && c.samples_asked >= 1 &&
           c.samples_asked <= max_samples &&
           c.samples_done <= static_cast<std::uint64_t>(INT64_MAX) && c.units_done <= max_units;
}

// Decodes the whole file, whose prefix classify_prefix has passed.
checkpoint_problem decode(std::span<const std::uint8_t> bytes, const framing& f, checkpoint& out) {
    const std::size_t body = bytes.size() - checksum_size;
    byte_reader tail(bytes.subspan(body));
    std::uint32_t stored = 0;
    tail.get_u32(stored);
    if (crc32c(bytes.first(body)) != stored) return checkpoint_problem::corrupt;
    if (f.version == 0) return checkpoint_problem::corrupt;

    const std::size_t prefix = prefix_size(f.version);
    byte_reader in(bytes.subspan(prefix, body - prefix));
    std::uint8_t method_size = 0;
    std::array<std::uint8_t, checkpoint_method_capacity> name{};
    std::uint8_t from_clock = 0;
    checkpoint c;
    c.parameters.bytes.resize(f.block_size);
    in.get_u8(method_size);
    in.get_bytes(name);
    in.get_i32(c.order);
    if (f.version < 3) in.get_bytes(c.parameters.bytes);
    in.get_i64(c.seed);
    in.get_i64(c.samples_asked);
    in.get_u64(c.units_done);
    in.get_u64(c.samples_done);
    if (f.version >= 2) {
        std::uint64_t target = 0;
        in.get_u8(from_clock);
        in.get_u64(target);
        c.target = std::bit_cast<double>(target);
        if (!(c.target >= 0.0) || !std::isfinite(c.target)) return checkpoint_problem::corrupt;
    }
    if (f.version >= 3) {
        in.get_u8(c.parameters.version);
        in.get_bytes(c.parameters.bytes);
        // Format 2 would have held it: this program never writes it so.
        if (fits_slot(c.parameters)) return checkpoint_problem::corrupt;
    }
    if (!in.ok() || in.remaining() != f.payload_size) return checkpoint_problem::corrupt;
    if (method_size == 0 || method_size > name.size()) return checkpoint_problem::corrupt;
    for (std::size_t i = method_size; i < name.size(); ++i)
        if (name[i] != 0) return checkpoint_problem::corrupt;
    if (from_clock > 1) return checkpoint_problem::corrupt;
    c.seed_from_clock = from_clock == 1;
    if (!possible(c)) return checkpoint_problem::corrupt;
    c.method.assign(name.begin(), name.begin() + method_size);
    c.payload.resize(in.remaining());
    in.get_bytes(c.payload);
    out = std::move(c);
    return checkpoint_problem::none;
}

// Reads up to bytes.size() bytes from the start of fd; the count read, or −1
// with errno.
ssize_t read_from_start(int fd, std::span<std::uint8_t> bytes) {
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + used, bytes.size() - used, static_cast<off_t>(used));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(used);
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

// The file that a save of path replaces: path itself, or the end of the
// chain of symbolic links it starts, so that a link keeps pointing at the
// saved state. A chain too long to follow is ELOOP.
int resolve_links(const std::string& path, std::string& target) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = at;
            return 0;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) return ENOENT;
        if (link[0] != '/') {
            const std::size_t slash = at.find_last_of('/');
            if (slash != std::string::npos) link.insert(0, at, 0, slash + 1);
        }
        at = link;
    }
    return ELOOP;
}

// The start of the names of the temporaries a save creates beside a file.
std::string sibling_stem(const placement& where) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "." + s.
    std::string stem = ".";
    stem += sibling_name(where.name, 64);
    stem += ".tmp.";
    return stem;
}

// Removes the temporaries beside the file that writers which no longer
// exist left when they were killed during a save: ".name.tmp.PID.N".
void remove_stale_siblings(const placement& where) {
    DIR* dir = ::opendir(where.directory.c_str());
    if (dir == nullptr) return;
    const std::string stem = sibling_stem(where);
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, stem.size(), stem) != 0) continue;
        const char* p = name.c_str() + stem.size();
        char* end = nullptr;
        errno = 0;
        const long pid = std::strtol(p, &end, 10);
        if (end == p || *end != '.' || errno != 0 || pid <= 0 || pid > INT_MAX) continue;
        const char* q = end + 1;
        if (*q == '\0') continue;
        while (*q >= '0' && *q <= '9')
            ++q;
        if (*q != '\0') continue;
        // A living writer's temporary is its own to remove.
        if (static_cast<pid_t>(pid) != self && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
        if (static_cast<pid_t>(pid) != self && errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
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
    const std::string stem = where.prefix + sibling_stem(where) + std::to_string(::getpid()) + ".";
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
    return {decode_checkpoint(bytes, out), 0};
}

checkpoint_problem decode_checkpoint(std::span<const std::uint8_t> bytes, checkpoint& out) {
    framing f;
    const checkpoint_problem framed =
        classify_prefix(bytes.first(bytes.size() < longest_prefix ? bytes.size() : longest_prefix),
                        bytes.size(), f);
    if (framed != checkpoint_problem::none) return framed;
    return decode(bytes, f, out);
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

    // The header first: only a file whose size is the one it gives, and
    // within what a checkpoint can hold, is read whole.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::array<std::uint8_t, longest_prefix> head{};
    const ssize_t got = read_from_start(
        file.get(), std::span(head).first(size < longest_prefix ? size : longest_prefix));
    if (got < 0) return {checkpoint_problem::cannot_open, errno};
    framing f;
    const checkpoint_problem framed =
        classify_prefix(std::span(head).first(static_cast<std::size_t>(got)), size, f);
    if (framed != checkpoint_problem::none) return {framed, 0};

    bytes.assign(static_cast<std::size_t>(size), 0);
    const ssize_t n = read_from_start(file.get(), bytes);
    if (n < 0) return {checkpoint_problem::cannot_open, errno};
    // A file cut while it was read.
    if (static_cast<std::uint64_t>(n) != size) return {checkpoint_problem::truncated, 0};
    return {};
}

int write_checkpoint(const std::string& path, const checkpoint& c) {
    if (c.method.empty() || c.method.size() > checkpoint_method_capacity ||
        c.parameters.bytes.size() > checkpoint_parameters_capacity) {
        return EINVAL;
    }
    std::string target;
    if (const int e = resolve_links(path, target); e != 0) return e;
    const placement where = place(target);
    if (const int refused = check_target(target, where); refused != 0) return refused;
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
    if (failed == 0 && ::rename(sibling.c_str(), target.c_str()) != 0) failed = errno;
    if (failed != 0) {
        ::unlink(sibling.c_str());
        return failed;
    }
    remove_stale_siblings(where);
    return sync_directory(where.directory);
}

int check_writable(const std::string& path) {
    std::string target;
    if (const int e = resolve_links(path, target); e != 0) return e;
    const placement where = place(target);
    if (const int refused = check_target(target, where); refused != 0) return refused;
    std::string sibling;
    int fd = -1;
    if (const int failed = create_sibling(where, sibling, fd); failed != 0) return failed;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    const int removed = ::unlink(sibling.c_str()) == 0 ? 0 : errno;
    return closed != 0 ? closed : removed;
}

}  // namespace quorbel::run

namespace quorbel::run {

std::string checkpoint_target(const std::string& path) {
    std::string target;
    return resolve_links(path, target) == 0 ? target : path;
}

}  // namespace quorbel::run
