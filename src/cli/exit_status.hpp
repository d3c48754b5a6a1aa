// The exit statuses of a run besides 0, for every message that ends one.
#pragma once

namespace quorbel {

inline constexpr int status_usage = 255;  // a missing or bad argument
inline constexpr int status_failure = 1;  // output lost, or no threads or memory

}  // namespace quorbel
