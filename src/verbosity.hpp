// The verbosity flag: 1 prints the banner, seed, progress, per-diagram lines
// and timings; 0 (silent mode) leaves the result line alone.
#pragma once

namespace quorbel {

extern int vflag;

}  // namespace quorbel
