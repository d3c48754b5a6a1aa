// The progress line "%d%% \r", after every shot s that is a multiple of
// N / 100 (at least 1), printed as the count of completed shots passes s.
// A line that cannot be written ends the run: its output is lost already.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "verbosity.hpp"

namespace quorbel {

// The errno of the first progress line that could not be written, for the
// front end's message: the line may be written by any of the run's threads.
extern std::atomic<int> progress_errno;

class progress_line {
  public:
    progress_line(std::int64_t shots, std::FILE* out)
        : step_(shots / 100 > 0 ? shots / 100 : 1), out_(out) {}

    // Prints the lines of every multiple of the step below `completed`.
    void advance(std::int64_t completed) {
        while (next_ * step_ < completed) {
            if (vflag != 0) {
                std::fprintf(out_, "%lld%% \r", static_cast<long long>(next_));
                if (std::fflush(out_) != 0 && !lost_) {
                    lost_ = true;
                    progress_errno.store(errno);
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
    std::FILE* out_;
    bool lost_ = false;
};

}  // namespace quorbel
