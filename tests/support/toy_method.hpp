// The toy method: the smallest method the runner runs, and the first file to
// read about what a method gives the runner (src/run/runner.hpp) and, for
// checkpoints and jobs of several ranks, the driver (src/run/drive_method.hpp).
//
// A run is the sequence of units 0, 1, 2, …. Unit k holds (k·7 + 3) mod 5
// samples, none at all among them, and sample i adds i and i² to the tally,
// so the tally of any stretch of samples is known without running it
// (`expected`). Every test of the runner's protocol checks a run against it:
// each sample counted once, in its own unit, whatever the thread or rank
// count and wherever the run started or stopped.
//
// The members after `asked` let a test make the toy stop, fail or dawdle at
// a chosen unit, or end every unit it begins; by default it does none of it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "run/bytes.hpp"
#include "run/method_parameters.hpp"
#include "run/run_policy.hpp"
#include "run/runner.hpp"

namespace quorbel::run {

struct toy {
    // What a unit hands on to the places of later units: the samples and
    // units so far. A unit that was handed the carry of exactly its
    // predecessors knows where its own samples start.
    struct carry {
        std::uint64_t samples = 0;
        std::uint64_t units = 0;
        friend bool operator==(const carry&, const carry&) = default;
    };
    // A unit's result, whole numbers only so that tallies merge exactly in
    // any order. `misplaced` counts units handed the wrong carry.
    struct tally {
        std::uint64_t count = 0;
        std::uint64_t sum = 0;
        std::uint64_t squares = 0;
        std::uint64_t misplaced = 0;
        void merge(const tally& o) {
            count += o.count;
            sum += o.sum;
            squares += o.squares;
            misplaced += o.misplaced;
        }
        friend bool operator==(const tally&, const tally&) = default;
    };
    // One thread's buffers: the toy needs none.
    struct workspace {};

    std::int64_t asked;  // the samples the run is asked for

    // Whether a unit polls the stop request between its samples and gives
    // up when it is raised; when not, a unit once begun always ends.
    bool polls_stop = true;
    // Unit stop_unit raises *raise_stop (to 2) half way through itself.
    std::atomic<int>* raise_stop = nullptr;
    std::uint64_t stop_unit = 0;
    // Units from stop_from on set *stop_at_evaluate to 15 as they begin.
    std::atomic<int>* stop_at_evaluate = nullptr;
    std::uint64_t stop_from = 0;
    // Units from these on run out of memory, in either step.
    std::uint64_t fail_draw_at = ~std::uint64_t{0};
    std::uint64_t fail_evaluate_at = ~std::uint64_t{0};
    std::chrono::microseconds pause{0};               // a unit's evaluation, at least
    std::atomic<std::uint64_t>* evaluated = nullptr;  // units this toy evaluated

    static std::uint64_t size(std::uint64_t k) { return (k * 7 + 3) % 5; }
    // Sizes repeat every 5 units, 10 samples each time.
    static std::uint64_t samples_before(std::uint64_t k) {
        std::uint64_t s = k / 5 * 10;
        for (std::uint64_t j = k / 5 * 5; j < k; ++j)
            s += size(j);
        return s;
    }

    // What the runner asks of every method (unit_method).
    workspace make_workspace() const { return {}; }
    // First step: unit k's own carry, known before any unit before it is.
    carry draw(workspace&, std::uint64_t k) const {
        if (k >= fail_draw_at) throw std::bad_alloc{};
        return {size(k), 1};
    }
    // The carry of a stretch of units followed by the next stretch.
    carry combine(const carry& a, const carry& b) const {
        return {a.samples + b.samples, a.units + b.units};
    }
    // Second step: unit k's tally, from the carries before and through it;
    // false when it gave up on a stop.
    bool evaluate(workspace&, std::uint64_t k, const carry& before, const carry& through, tally& t,
                  const unit_stop& stop) const {
        if (k >= fail_evaluate_at) throw std::bad_alloc{};
        if (stop_at_evaluate != nullptr && k >= stop_from) stop_at_evaluate->store(15);
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        if (evaluated != nullptr) evaluated->fetch_add(1);
        if (before.units != k || before.samples != samples_before(k)) ++t.misplaced;
        const auto end = static_cast<std::uint64_t>(samples_through(through));
        for (std::uint64_t i = before.samples; i < end; ++i) {
            if (raise_stop != nullptr && k == stop_unit && i > before.samples) raise_stop->store(2);
            if (polls_stop && stop.requested()) return false;
            ++t.count;
            t.sum += i;
            t.squares += i * i;
        }
        return true;
    }
    // The last unit is cut short at the samples asked for.
    std::int64_t samples_through(const carry& c) const {
        return std::min(static_cast<std::int64_t>(c.samples), asked);
    }
    std::int64_t samples() const { return asked; }

    // What the driver asks besides, for checkpoints and the ranks of a job
    // (ranked_method): a position as bytes, and back.
    void save_carry(const carry& c, std::vector<std::uint8_t>& out) const {
        put_u64(out, c.samples);
        put_u64(out, c.units);
    }
    bool load_carry(const std::uint8_t*& at, const std::uint8_t* end, carry& c) const {
        byte_reader in({at, end});
        if (!in.get_u64(c.samples) || !in.get_u64(c.units)) return false;
        at += in.position();
        return true;
    }
    void save_tally(const tally& t, std::vector<std::uint8_t>& out) const {
        for (const std::uint64_t v : {t.count, t.sum, t.squares, t.misplaced})
            put_u64(out, v);
    }
    bool load_tally(const std::uint8_t*& at, const std::uint8_t* end, tally& t) const {
        byte_reader in({at, end});
        in.get_u64(t.count);
        in.get_u64(t.sum);
        in.get_u64(t.squares);
        in.get_u64(t.misplaced);
        if (!in.ok()) return false;
        at += in.position();
        return true;
    }
    void save(const position<toy>& p, std::vector<std::uint8_t>& out) const {
        save_carry(p.through, out);
        save_tally(p.total, out);
    }
    bool load(const std::uint8_t* at, const std::uint8_t* end, position<toy>& p) const {
        return load_carry(at, end, p.through) && load_tally(at, end, p.total) && at == end &&
               p.through.units == p.units;
    }
    // 100 over the samples, so a target t is met once 100 / t samples are done.
    double relative_error(const position<toy>& p) const {
        return p.total.count == 0 ? 1e300 : 100.0 / static_cast<double>(p.total.count);
    }

    // The toy's own parameters, block version 1: the dimension as an i32,
    // then the share of a second kind of sphere, in percent, as a u8 (-x). A
    // layout later than the tree and direct methods' own, through the same
    // shared code.
    struct parameters {
        std::int32_t dimension = 3;
        std::uint8_t share = 0;
    };
};

static_assert(unit_method<toy>);
static_assert(ranked_method<toy>);

// The tally of samples from … to, as any run that counts them once must reach.
toy::tally expected(std::uint64_t from, std::uint64_t to);

// The toy's parameters as the shared code carries them, and back.
bool read_toy(const parameter_block& b, toy::parameters& t);
parameter_block toy_block(const toy::parameters& t);
// Reads -x (0 to 100), writes the JSON header's fields, compares on resume.
extern const method_parameters toy_parameters;

}  // namespace quorbel::run
