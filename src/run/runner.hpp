// The runner of work units. A run is the sequence of units 0, 1, 2, …; the
// method turns unit k into a tally, and the tallies of the units merge into
// the same total whatever thread evaluates them and in whatever order they
// finish. The runner knows nothing of what a unit samples: it claims units
// for its threads, hands each its place in the run, merges the tallies of the
// completed prefix in unit order, prints the progress and honours a stop.
//
// A unit's place can depend on the units before it (the direct method's unit
// k starts where the vects accepted by units 0 … k − 1 end). A unit therefore
// works in two steps: it first draws and publishes its own `carry` (what it
// adds to the place of every later unit), then finds the carry of all units
// before it by looking back over its predecessors, taking each one's own
// carry until it meets one that has already published its inclusive prefix
// (the decoupled look-back of Merrill & Garland, "Single-pass Parallel Prefix
// Scan with Decoupled Look-back", NVIDIA NVR-2016-002). A thread thus waits
// only for earlier units' drawing, never for anyone's evaluation, and there
// is no barrier: the only other wait is for room in the window of units in
// flight, whose tallies await their turn to merge.
//
// A stop is honoured inside a unit: the unit polls it between samples and
// may give up, and the run ends with the prefix completed before it. Unit
// numbers stay below max_units, so no index formed from them can wrap: a
// run that would need more is an error, never a spin.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "run/context.hpp"
#include "run/limits.hpp"
#include "run/progress.hpp"
#include "run/unit_stop.hpp"

namespace quorbel::run {

// What a method supplies. carry: the small value a unit hands on to the
// places of later units, combined in unit order (associative); tally: the
// unit's integer result, merged exactly; workspace: one thread's buffers.
template <class M>
concept unit_method = std::copyable<typename M::carry> &&
    std::default_initializable<typename M::tally> &&
    requires(const M& m, typename M::workspace& w, std::uint64_t k, const typename M::carry& c,
             typename M::tally& t, const unit_stop& stop) {
    { m.make_workspace() } -> std::same_as<typename M::workspace>;
    // Unit k's own carry; it may keep what it drew in the workspace.
    { m.draw(w, k) } -> std::same_as<typename M::carry>;
    // The carry of an earlier stretch of units followed by a later one.
    { m.combine(c, c) } -> std::same_as<typename M::carry>;
    // Unit k's tally, given the carry before it and the one through it;
    // false when it gave up because `stop` said so.
    { m.evaluate(w, k, c, c, t, stop) } -> std::same_as<bool>;
    // The samples complete once the units through this carry are.
    { m.samples_through(c) } -> std::same_as<std::int64_t>;
    // The samples the run was asked for.
    { m.samples() } -> std::same_as<std::int64_t>;
    {t.merge(t)};
};

// Where a run stands: the units done, the carry through them and their tally.
// A run starts from one (the first unit and the method's initial carry, or a
// saved one) and ends at one. Unconstrained, so that a method can name it in
// its own declaration.
template <class M>
struct position {
    std::uint64_t units = 0;
    typename M::carry through{};
    typename M::tally total{};
};

// A run that would need units beyond max_units: its limit cannot be met.
struct too_many_units : std::runtime_error {
    too_many_units() : std::runtime_error("too many units") {}
};

// Called after each unit joins the completed prefix, under the runner's
// lock; true ends the run there.
template <class M>
using commit_observer = std::function<bool(const position<M>&)>;
// Called after each commit, once the lock is released: the place for slow
// work the observer asked for (saving a checkpoint), so that no thread waits
// on it to claim its next unit.
using after_commit = std::function<void()>;

// Units in flight: a few a thread. A method whose units interleave several
// streams of unequal cost (a table of runs) widens it by its `interleave()`,
// so that each stream keeps as many in flight as a run of its own would.
template <class M>
std::uint64_t window_for(const M& method, std::size_t threads) {
    const std::uint64_t w = 4 * threads + 4;
    if constexpr (requires { method.interleave(); }) {
        return w * std::max<std::uint64_t>(method.interleave(), 1);
    }
    return w;
}

template <unit_method M>
class unit_runner {
  public:
    using carry = typename M::carry;
    using tally = typename M::tally;
    static constexpr std::uint64_t none = ~std::uint64_t{0};

    // A run may be bounded to the units before `end` (a share of a larger
    // run); it then finishes there, or earlier at the run's own last unit.
    unit_runner(const M& method, context& ctx, int threads, position<M> start,
                commit_observer<M> observer = {}, std::uint64_t end = none, after_commit after = {})
        : method_(method),
          ctx_(ctx),
          threads_(static_cast<std::size_t>(std::max(threads, 1))),
          window_(window_for(method, threads_)),
          // Look-back reads at most a window behind the oldest unit in
          // flight, so a descriptor is reused only well after its last read.
          descriptors_(4 * window_),
          slots_(window_),
          reached_(std::move(start)),
          observer_(std::move(observer)),
          after_(std::move(after)),
          progress_(method.samples(), ctx) {
        if (end != none) last_.store(end - 1);
        empty_ = end == 0;
    }

    // Runs every unit up to the one that completes the samples asked for, or
    // until a stop is requested or the observer ends the run. Throws
    // output_lost when the progress line cannot be written, too_many_units
    // when the run would pass max_units, and whatever starting the threads
    // throws.
    run_outcome run() {
        if (reached_.units > max_units) throw too_many_units{};
        progress_.advance(method_.samples_through(reached_.through));
        if (progress_.lost()) throw output_lost{};
        if (method_.samples_through(reached_.through) >= method_.samples() ||
            reached_.units > last() || empty_) {
            return run_outcome::finished;
        }
        first_ = reached_.units;
        next_.store(first_);
        committed_ = first_;

        std::vector<typename M::workspace> spaces;
        spaces.reserve(threads_);
        for (std::size_t t = 0; t < threads_; ++t)
            spaces.push_back(method_.make_workspace());

        std::vector<std::thread> threads;
        threads.reserve(threads_ - 1);
        try {
            for (std::size_t t = 1; t < threads_; ++t)
                threads.emplace_back([this, &spaces, t] { work(spaces[t]); });
        } catch (...) {
            abort();
            for (std::thread& th : threads)
                th.join();
            throw;
        }
        work(spaces[0]);
        for (std::thread& th : threads)
            th.join();

        if (failure_) std::rethrow_exception(failure_);
        if (lost_) throw output_lost{};
        // A unit past the run's last may give up at a stop that comes once
        // every unit up to that last one is in: the run is then complete.
        return stopped_ && committed_ <= last() ? run_outcome::stopped : run_outcome::finished;
    }

    // The completed prefix: after a finished run, the whole run.
    const position<M>& reached() const { return reached_; }

  private:
    // A descriptor's tag is (k + 1)·4 + state for unit k: its own carry is
    // published in state 1, its inclusive prefix in state 2.
    struct descriptor {
        std::atomic<std::uint64_t> tag{0};
        carry own{};
        carry inclusive{};
    };
    struct slot {
        std::atomic<std::uint64_t> done{0};  // k + 1 once unit k's tally is in
        carry through{};
        tally result{};
    };
    static constexpr std::uint64_t own_ready = 1;
    static constexpr std::uint64_t inclusive_ready = 2;

    void work(typename M::workspace& space) {
        try {
            while (work_one(space)) {
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            abort();
        }
    }

    // Claims, draws, places, evaluates and commits one unit; false when the
    // thread has nothing more to do.
    bool work_one(typename M::workspace& space) {
        const std::uint64_t k = next_.fetch_add(1);
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock,
                       [&] { return aborted_.load() || k > last() || k < committed_ + window_; });
            if (aborted_.load() || k > last()) return false;
        }
        if (k >= max_units) throw too_many_units{};
        const carry own = method_.draw(space, k);
        descriptor& d = descriptors_[k % descriptors_.size()];
        d.own = own;
        d.tag.store((k + 1) * 4 + own_ready, std::memory_order_release);

        const std::optional<carry> before = look_back(k);
        if (!before) return false;
        const carry through = method_.combine(*before, own);
        d.inclusive = through;
        d.tag.store((k + 1) * 4 + inclusive_ready, std::memory_order_release);

        if (method_.samples_through(*before) >= method_.samples()) return false;  // past the end
        if (method_.samples_through(through) >= method_.samples()) {
            const std::lock_guard lock(mutex_);
            last_.store(std::min(last(), k));
            room_.notify_all();
        }
        slot& s = slots_[k % slots_.size()];
        s.result = tally{};
        s.through = through;
        if (!method_.evaluate(space, k, *before, through, s.result, stop_)) {
            // Given up at a stop request: the prefix before it is the run's.
            const std::lock_guard lock(mutex_);
            if (!aborted_.load()) stopped_ = true;
            abort_locked();
            return false;
        }
        s.done.store(k + 1, std::memory_order_release);
        commit();
        return true;
    }

    // The carry of every unit before k; nullopt when the run was aborted.
    std::optional<carry> look_back(std::uint64_t k) {
        std::optional<carry> after;  // the own carries of the units passed
        const auto joined = [&](const carry& c) { return after ? method_.combine(c, *after) : c; };
        for (std::uint64_t j = k; j-- > first_;) {
            const descriptor& d = descriptors_[j % descriptors_.size()];
            std::uint64_t tag = d.tag.load(std::memory_order_acquire);
            while (tag / 4 != j + 1) {
                // A unit past the end may wait for one whose thread has left.
                if (aborted_.load(std::memory_order_relaxed) || k > last()) return std::nullopt;
                std::this_thread::yield();
                tag = d.tag.load(std::memory_order_acquire);
            }
            if (tag % 4 == inclusive_ready) return joined(d.inclusive);
            after = joined(d.own);
        }
        return joined(reached_start());
    }

    // The carry before the run's first unit; reached_ holds it until the
    // first commit, which only a unit that has looked back can make.
    const carry& reached_start() const { return start_through_; }

    // Merges, in unit order, every tally that has come in after the prefix.
    void commit() {
        commit_locked();
        if (after_) after_();
    }
    void commit_locked() {
        const std::lock_guard lock(mutex_);
        while (committed_ <= last() && !aborted_.load()) {
            slot& s = slots_[committed_ % slots_.size()];
            if (s.done.load(std::memory_order_acquire) != committed_ + 1) break;
            reached_.total.merge(s.result);
            reached_.through = s.through;
            reached_.units = ++committed_;
            progress_.advance(method_.samples_through(reached_.through));
            if (committed_ > last()) break;  // the run is complete
            if (progress_.lost()) {
                lost_ = true;
                abort_locked();
            } else if (ctx_.stop_requested() != 0) {
                stopped_ = true;
                abort_locked();
            } else if (observer_ && observer_(reached_)) {
                last_.store(committed_ - 1);
            }
        }
        room_.notify_all();
    }

    std::uint64_t last() const { return last_.load(std::memory_order_relaxed); }

    void abort() {
        const std::lock_guard lock(mutex_);
        abort_locked();
    }
    void abort_locked() {
        aborted_.store(true);
        room_.notify_all();
    }

    const M& method_;
    context& ctx_;
    const std::size_t threads_;
    const std::uint64_t window_;
    std::vector<descriptor> descriptors_;
    std::vector<slot> slots_;
    position<M> reached_;
    const carry start_through_ = reached_.through;
    commit_observer<M> observer_;
    after_commit after_;
    progress_line progress_;

    std::uint64_t first_ = 0;
    std::atomic<std::uint64_t> next_{0};
    std::mutex mutex_;
    std::condition_variable room_;
    std::uint64_t committed_ = 0;  // units 0 … committed_ − 1 are merged
    // The unit that completes the run, once known; changed under the mutex.
    std::atomic<std::uint64_t> last_{none};
    bool empty_ = false;  // bounded to no unit at all: nothing to run
    std::atomic<bool> aborted_{false};
    const unit_stop stop_{ctx_, aborted_};
    bool stopped_ = false;
    bool lost_ = false;
    std::exception_ptr failure_;
};

}  // namespace quorbel::run
