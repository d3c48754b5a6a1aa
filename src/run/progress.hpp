// The progress line "%d%% \r", after every sample s that is a multiple of
// N / 100 (at least 1), printed as the count of completed samples passes s.
// A line that cannot be written ends the run: its output is lost already.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "run/context.hpp"

namespace quorbel::run {

class progress_line {
  public:
    progress_line(std::int64_t samples, context& ctx)
        : step_(samples / 100 > 0 ? samples / 100 : 1), ctx_(ctx) {}

    // Prints the lines of every multiple of the step below `completed`.
    void advance(std::int64_t completed) {
        while (next_ * step_ < completed) {
            if (ctx_.verbose && ctx_.percentages && !lost_) {
                std::fprintf(ctx_.out, "%lld%% \r", static_cast<long long>(next_));
                if (std::fflush(ctx_.out) != 0) {
                    lost_ = true;
                    int expected = 0;
                    ctx_.output_errno.compare_exchange_strong(expected, errno);
                }
            }
            ++next_;
        }
    }

    // True once the output could not be written.
    bool lost() const { return lost_; }

  private:
    std::int64_t step_;
    std::int64_t next_ = 0;
    context& ctx_;
    bool lost_ = false;
};

}  // namespace quorbel::run
