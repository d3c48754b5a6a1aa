// Rank 0's reads, broadcast to the job as bytes.
#include "cli/job_inputs.hpp"

#include <algorithm>
#include <bit>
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
    run::read_outcome got;
    std::vector<std::uint8_t> bytes;
    if (ctx.job->rank() == 0) {
        got = run::read_checkpoint(path, c);
        run::put_i32(bytes, static_cast<std::int32_t>(got.problem));
        run::put_i32(bytes, got.error_number);
        run::put_u64(bytes, c.method.size());
        run::put_bytes(bytes,
                       {reinterpret_cast<const std::uint8_t*>(c.method.data()), c.method.size()});
        run::put_i32(bytes, c.order);
        run::put_i32(bytes, c.dimension);
        run::put_i64(bytes, c.seed);
        run::put_i64(bytes, c.samples_asked);
        run::put_u64(bytes, c.units_done);
        run::put_u64(bytes, c.samples_done);
        run::put_u8(bytes, c.seed_from_clock ? 1 : 0);
        run::put_u64(bytes, std::bit_cast<std::uint64_t>(c.target));
        run::put_u64(bytes, c.payload.size());
        run::put_bytes(bytes, c.payload);
    }
    ctx.job->broadcast(bytes, 0);
    if (ctx.job->rank() == 0) return got;
    run::byte_reader in(bytes);
    std::int32_t problem = 0;
    std::uint64_t length = 0;
    in.get_i32(problem);
    in.get_i32(got.error_number);
    got.problem = static_cast<run::checkpoint_problem>(problem);
    in.get_u64(length);
    c.method.assign(static_cast<std::size_t>(std::min<std::uint64_t>(length, in.remaining())), ' ');
    in.get_bytes({reinterpret_cast<std::uint8_t*>(c.method.data()), c.method.size()});
    in.get_i32(c.order);
    in.get_i32(c.dimension);
    in.get_i64(c.seed);
    in.get_i64(c.samples_asked);
    in.get_u64(c.units_done);
    in.get_u64(c.samples_done);
    std::uint8_t from_clock = 0;
    std::uint64_t target = 0;
    in.get_u8(from_clock);
    c.seed_from_clock = from_clock == 1;
    in.get_u64(target);
    c.target = std::bit_cast<double>(target);
    in.get_u64(length);
    c.payload.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, in.remaining())));
    in.get_bytes(c.payload);
    return got;
}

}  // namespace quorbel::cli
