// The random numbers of one configuration: Philox-4x64 (Salmon et al., SC11,
// 2011) keyed by the seed, counted by (configuration index, block), so the
// numbers are a pure function of (seed, index) and no state is shared.
#pragma once

#include <Random123/philox.h>

#include <cstdint>

namespace quorbel::mayer {

class sample_stream {
  public:
    sample_stream(std::uint32_t seed, std::uint64_t index) {
        key_.v[0] = seed;
        key_.v[1] = 0x6D61796572ull;  // a fixed constant, so keys differ from other uses
        counter_.v[0] = index;
        counter_.v[1] = 0;
        counter_.v[2] = 0;
        counter_.v[3] = 0;
    }

    std::uint64_t next64() {
        if (used_ == 4) {
            block_ = r123::Philox4x64()(counter_, key_);
            ++counter_.v[1];
            used_ = 0;
        }
        return block_.v[used_++];
    }

    // Uniform in [0, 1), on the grid of 2^-53.
    double uniform() { return static_cast<double>(next64() >> 11) * 0x1p-53; }

    // Uniform in 0..bound-1 without bias, by Lemire's multiply-and-reject
    // (ACM TOMACS 29, 3 (2019)): a product is rejected when its low half is
    // below 2^32 mod bound, which is below bound, so the division that finds
    // it is needed only when the low half is below bound, one time in 2^32 /
    // bound; the outputs are those of always dividing.
    std::uint32_t below(std::uint32_t bound) {
        std::uint64_t product = (next64() >> 32) * bound;
        if (static_cast<std::uint32_t>(product) < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (static_cast<std::uint32_t>(product) < threshold)
                product = (next64() >> 32) * bound;
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

  private:
    r123::Philox4x64::key_type key_{};
    r123::Philox4x64::ctr_type counter_{};
    r123::Philox4x64::ctr_type block_{};
    unsigned used_ = 4;
};

}  // namespace quorbel::mayer
