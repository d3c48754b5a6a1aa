// What a run may ask for, as the command line reads its values against it.
#pragma once

#include <cstdint>

namespace quorbel {

// The program uses the defaults; a harness that runs many command lines
// lowers them, and a value beyond them is refused with the message of a bad
// value. max_threads also caps the default, every processor.
struct run_limits {
    std::int64_t default_shots = 1000000;
    std::int64_t max_shots = (std::int64_t{1} << 62) - 1;
    std::int64_t max_threads = 1024;
};

}  // namespace quorbel
