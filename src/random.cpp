// The process-wide generator.
#include "random.hpp"

namespace quorbel {

// Built on first use and shared: srand replaces the whole generator that later rand calls draw
// from.
lcg& process_generator() {
    static lcg generator;
    return generator;
}

void srand(std::uint32_t seed) {
    process_generator() = lcg_seeded(seed);
}

std::int32_t rand() {
    return lcg_next(process_generator());
}

}  // namespace quorbel
