// The checkpoint file: the identity of a run (method, order, the method's own
// parameter block, seed and whether the clock chose it, samples asked), how far its completed
// prefix of units reaches, and the method's own carry and tally as an opaque payload. Saving
// replaces the file atomically, so a run stopped at any moment leaves either the previous
// checkpoint or the new one, whole. Relies on POSIX files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "run/method_parameters.hpp"

namespace quorbel::run {

// Longest method name a checkpoint holds.
inline constexpr std::size_t checkpoint_method_capacity = 16;
// Longest parameter block a checkpoint holds.
inline constexpr std::size_t checkpoint_parameters_capacity = 256;

struct checkpoint {
    std::string method;  // "direct" or "tree"; 1 to 16 bytes
    std::int32_t order = 0;
    parameter_block parameters;      // the method's own: its dimension, …
    std::int64_t seed = 0;           // the seed actually used, a 32-bit value
    bool seed_from_clock = false;    // the clock chose the seed
    std::int64_t samples_asked = 0;  // shots or configurations asked for
    std::uint64_t units_done = 0;    // units 0 … units_done − 1 are complete
    std::uint64_t samples_done = 0;
    double target = 0.0;                // the relative error the run stops at; 0: none
    std::vector<std::uint8_t> payload;  // the method's carry and tally

    friend bool operator==(const checkpoint&, const checkpoint&) = default;
};

enum class checkpoint_problem {
    none,
    cannot_open,    // open or read failed: see error_number
    empty,          // no bytes at all
    truncated,      // ends before the length its header gives
    corrupt,        // checksum mismatch, or a field this program never writes
    foreign,        // not a checkpoint of this program
    newer_version,  // written by a later format than this build reads
};

struct read_outcome {
    checkpoint_problem problem = checkpoint_problem::none;
    int error_number = 0;  // the errno of cannot_open, else 0
};

// A short lower-case phrase for a message, e.g. "checkpoint is truncated".
const char* describe(checkpoint_problem problem);

// Reads the checkpoint at path into out. Only reads: the file is never
// modified. out is assigned only when the outcome is none. A directory or
// other non-regular file is cannot_open (EISDIR or EINVAL). The file's size
// is checked against its header before the rest is read, so a huge file is
// refused at once. Besides the checksum, every header field must be one the
// program could have written (a 32-bit seed, 1 to max_samples samples asked,
// a done count that fits an int64, at most max_units units); the payload is
// the method's to check, as is the parameter block. A file of format
// version 1 reads as a run whose seed was given; the block of a file of
// version 1 or 2 is its four bytes beside the order, as block version 0.
read_outcome read_checkpoint(const std::string& path, checkpoint& out);

// The two halves of read_checkpoint, for a job whose rank 0 reads the file
// and hands its bytes to every rank: the file's bytes as they are (the
// outcome is none or cannot_open), and the checkpoint they hold.
read_outcome read_checkpoint_bytes(const std::string& path, std::vector<std::uint8_t>& bytes);
checkpoint_problem decode_checkpoint(std::span<const std::uint8_t> bytes, checkpoint& out);

// Replaces path by c atomically: a new file beside it (mode 0644 less the
// umask), written, synced, renamed over path, and the directory synced.
// Returns 0, or the errno of the failing step, in which case the previous
// file at path is untouched and no temporary is left. A file-size limit is
// reported as EFBIG, never as SIGXFSZ (SIGXFSZ is held back from the calling
// thread during the write; only regular files are written, so SIGPIPE cannot
// arise). Should only the final sync of the directory fail, its errno is
// returned although the new checkpoint is already in place. A method name
// outside 1 … 16 bytes, or a parameter block beyond 256 bytes, is EINVAL.
// A block that format 2 can hold (version 0, four bytes) is written in
// format 2, any other in format 3. An existing path that is not a regular
// file is refused (EISDIR for a directory, EINVAL for a device or pipe)
// rather than replaced. A symbolic link is followed: its target is replaced,
// and the link stays. A successful write removes the temporaries that a
// killed writer of the same checkpoint left beside it.
int write_checkpoint(const std::string& path, const checkpoint& c);

// The file a save of path replaces: path, or the end of the chain of symbolic
// links it starts (path itself when the chain cannot be followed).
std::string checkpoint_target(const std::string& path);

// Before a run: could write_checkpoint write path? Creates and removes a file
// in its directory, so a missing or read-only directory is found now rather
// than hours later. Returns 0 or the errno.
int check_writable(const std::string& path);

}  // namespace quorbel::run
