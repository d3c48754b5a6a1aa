// The progress line "%d%% \r", after every shot s that is a multiple of
// N / 100 (at least 1), printed as the count of completed shots passes s.
#pragma once

#include <cstdint>
#include <cstdio>

#include "verbosity.hpp"

namespace quorbel {

class progress_line {
  public:
    progress_line(std::int64_t shots, std::FILE* out)
        : step_(shots / 100 > 0 ? shots / 100 : 1), out_(out) {}

    // Prints the lines of every multiple of the step below `completed`.
    void advance(std::int64_t completed) {
        while (next_ * step_ < completed) {
            if (vflag != 0) {
                std::fprintf(out_, "%lld%% \r", static_cast<long long>(next_));
                std::fflush(out_);
            }
            ++next_;
        }
    }

  private:
    std::int64_t step_;
    std::int64_t next_ = 0;
    std::FILE* out_;
};

}  // namespace quorbel
