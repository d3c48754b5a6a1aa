// What a unit polls between its samples to learn that the run is to stop: a
// signal asked for it, or another thread's failure ended the run. A unit
// that sees it may give up at once; its tally is then dropped, and the run
// keeps the completed prefix of units before it, so nothing reproducible is
// lost and a stop takes one sample's time, not a unit's.
#pragma once

#include <atomic>

#include "run/context.hpp"

namespace quorbel::run {

class unit_stop {
  public:
    unit_stop(const context& ctx, const std::atomic<bool>& aborted)
        : ctx_(&ctx), aborted_(&aborted) {}

    // A relaxed read of two flags: cheap enough to poll every sample.
    bool requested() const {
        return ctx_->stop_requested() != 0 || aborted_->load(std::memory_order_relaxed);
    }

  private:
    const context* ctx_;
    const std::atomic<bool>* aborted_;
};

}  // namespace quorbel::run
