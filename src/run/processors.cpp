// The processors of the CPU affinity mask, which a batch scheduler or taskset
// may have narrowed; the hardware count only when the mask cannot be read.
#include "run/processors.hpp"

#include <sched.h>

#include <thread>

namespace quorbel::run {

int available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace quorbel::run
