// One run as the command line asks for it, whatever the method.
#pragma once

#include <cstdint>

namespace quorbel::run {

struct request {
    int order = 0;
    int dimension = 3;
    std::int32_t seed = 0;     // the seed in use, already taken from the clock if need be
    std::int64_t samples = 0;  // shots or configurations
    int threads = 1;
};

}  // namespace quorbel::run
