// Rank 0's reads, broadcast to the job as bytes.
#include "cli/job_inputs.hpp"

#include <vector>

#include "run/bytes.hpp"
#include "run/ranks.hpp"

namespace quorbel::cli {

std::int64_t from_first_rank(run::context& ctx, std::int64_t value) {
    if (ctx.job == nullptr) return value;
    std::vector<std::uint8_t> bytes;
    run::put_i64(bytes, value);
    ctx.job->broadcast(bytes, 0);
    run::byte_reader in(bytes);
    in.get_i64(value);
    return value;
}

run::read_outcome read_shared_checkpoint(run::context& ctx, const char* path, run::checkpoint& c) {
    if (ctx.job == nullptr) return run::read_checkpoint(path, c);
    // The file's bytes as they are, after the outcome of reading them; every
    // rank decodes them alike.
    std::vector<std::uint8_t> message;
    if (ctx.job->rank() == 0) {
        std::vector<std::uint8_t> file;
        const run::read_outcome got = run::read_checkpoint_bytes(path, file);
        run::put_i32(message, static_cast<std::int32_t>(got.problem));
        run::put_i32(message, got.error_number);
        run::put_bytes(message, file);
    }
    ctx.job->broadcast(message, 0);
    run::byte_reader in(message);
    std::int32_t problem = 0;
    run::read_outcome got;
    in.get_i32(problem);
    in.get_i32(got.error_number);
    got.problem = static_cast<run::checkpoint_problem>(problem);
    if (got.problem == run::checkpoint_problem::none) {
        got.problem = run::decode_checkpoint(in.rest(), c);
    }
    return got;
}

}  // namespace quorbel::cli
