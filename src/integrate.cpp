// The shot engine. In orders 3 to 6 every shot draws each of its P moving
// points exactly once, so shot s takes vects s·P .. s·P + P − 1 of the stream
// of accepted unit-ball vects, whatever its outcomes. A run goes in rounds:
// every thread draws its own stretch of the raw stream (placed by jumping the
// generator ahead), the stretches are laid end to end by their counts, and
// every thread evaluates an equal share of the shots the round completes.
// Hit counts are integers summed per diagram, so the thread count changes
// nothing in the results.
#include "integrate.hpp"

#include <sched.h>

#include <algorithm>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "diagrams.hpp"
#include "progress.hpp"
#include "shot.hpp"
#include "stream.hpp"

namespace quorbel {

std::atomic<int> stop_signal{0};
std::atomic<int> progress_errno{0};

float signed_integral(float volume, std::int64_t hits, std::int16_t nf, std::int64_t shots) {
    const std::int64_t h = (nf % 2 != 0) ? hits : -hits;
    return static_cast<float>(static_cast<long double>(volume) * static_cast<long double>(h) /
                              static_cast<long double>(shots));
}

int available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

// Attempts one thread makes in a round, at most: its vects stay in cache.
constexpr std::size_t max_round_attempts = 65536;
// All threads' buffers together (two stretches each) stay within this.
constexpr std::size_t max_round_bytes = std::size_t{1} << 28;
constexpr std::size_t min_round_attempts = 64;

struct stretch {
    const vect* data;
    std::size_t size;
};

// Reads the round's stream, laid out as consecutive stretches, P vects at a
// time; a shot that straddles two stretches is copied into scratch.
class stream_reader {
  public:
    stream_reader(const std::vector<stretch>& parts, std::size_t index) : parts_(parts) {
        while (part_ < parts_.size() && index >= parts_[part_].size) {
            index -= parts_[part_].size;
            ++part_;
        }
        offset_ = index;
    }

    // The whole groups of n vects that follow in the current stretch, at most
    // `most` of them, which the caller then takes with skip.
    std::size_t whole_groups(std::size_t n, std::size_t most, const vect*& at) {
        skip_empty();
        const stretch& p = parts_[part_];
        at = p.data + offset_;
        return std::min(most, (p.size - offset_) / n);
    }

    void skip(std::size_t count) { offset_ += count; }

    const vect* take(std::size_t n, vect* scratch) {
        skip_empty();
        const stretch& p = parts_[part_];
        if (offset_ + n <= p.size) {
            const vect* v = p.data + offset_;
            offset_ += n;
            return v;
        }
        for (std::size_t i = 0; i < n; ++i) {
            skip_empty();
            scratch[i] = parts_[part_].data[offset_++];
        }
        return scratch;
    }

  private:
    void skip_empty() {
        while (offset_ == parts_[part_].size) {
            ++part_;
            offset_ = 0;
        }
    }

    const std::vector<stretch>& parts_;
    std::size_t part_ = 0;
    std::size_t offset_ = 0;
};

// The evaluator compiled for the order of this plan: its placing must be
// fixed, and its fixed plan the one built while compiling.
shots_fn compiled_shots(const shot_plan& plan) {
    fixed_plan fixed;
    return build_fixed_plan(fixed, plan) ? catalogue_shots_for(fixed) : nullptr;
}

// One round's draws of one thread.
struct drawn_stretch {
    lcg start;  // the generator at the stretch's first attempt
    std::vector<vect> vects;
    std::size_t count = 0;
};

struct worker {
    drawn_stretch stretches[2];  // the round being evaluated and the next
    std::int64_t shot_lo = 0;    // the round's shots this thread evaluates,
    std::int64_t shot_hi = 0;    // from shot_lo up to, not including, shot_hi
    std::vector<std::int64_t> hits;
};

// Rounds are pipelined: while the threads evaluate the shots of round r they
// draw round r + 1, so each round costs one barrier, at which one thread lays
// the next round's stream out and shares its shots.
class engine {
  public:
    engine(const shot_plan& plan, std::int64_t shots, const engine_options& opt,
           progress_line& progress)
        : plan_(plan),
          shots_(shots),
          P_(static_cast<std::size_t>(plan.points)),
          memo_(opt.memo),
          compiled_(opt.memo ? compiled_shots(plan) : nullptr),
          progress_(progress),
          workers_(static_cast<std::size_t>(std::max(opt.threads, 1))) {
        // No later round draws more than the first: the shots left only shrink.
        const std::size_t first = round_attempts(shots_);
        parts_.reserve(workers_.size() + 1);
        for (worker& w : workers_) {
            for (drawn_stretch& d : w.stretches)
                d.vects.resize(first);
            w.hits.assign(static_cast<std::size_t>(plan.diagrams), 0);
        }
        carry_.resize(P_);
        plan_draws(0, process_generator(), first);
    }

    // Runs every shot; false when a stop was requested first.
    bool run(std::int64_t* hits) {
        const std::size_t T = workers_.size();
        std::barrier<round_step> step(static_cast<std::ptrdiff_t>(T), round_step{this});
        std::vector<std::thread> threads;
        threads.reserve(T - 1);
        try {
            for (std::size_t t = 1; t < T; ++t) {
                threads.emplace_back([this, t, &step] { loop(t, step); });
            }
        } catch (...) {
            // Release the threads already started: stand in at the barrier for
            // the missing ones and for this thread, and end the run.
            failed_ = true;
            for (std::size_t t = threads.size() + 1; t <= T; ++t)
                step.arrive_and_drop();
            for (std::thread& th : threads)
                th.join();
            throw;
        }
        loop(0, step);
        for (std::thread& th : threads)
            th.join();
        if (stopped_) return false;
        for (const worker& w : workers_) {
            for (std::size_t d = 0; d < w.hits.size(); ++d)
                hits[d] += w.hits[d];
        }
        process_generator() = final_;
        return true;
    }

  private:
    struct round_step {
        engine* e;
        void operator()() const noexcept { e->next_round(); }
    };

    void loop(std::size_t t, std::barrier<round_step>& step) {
        draw(t, 0);
        step.arrive_and_wait();
        while (!finished_) {
            if (attempts_[1 - cur_] > 0) draw(t, 1 - cur_);
            evaluate(t);
            step.arrive_and_wait();
        }
    }

    void draw(std::size_t t, int which) {
        drawn_stretch& d = workers_[t].stretches[which];
        d.start = lcg_jump(starts_[which], outputs_per_attempt * attempts_[which] * t);
        lcg g = d.start;
        d.count = draw_attempts(g, attempts_[which], d.vects.data());
    }

    void evaluate(std::size_t t) {
        worker& w = workers_[t];
        if (w.shot_lo == w.shot_hi) return;
        stream_reader reader(parts_, static_cast<std::size_t>(w.shot_lo) * P_);
        vect scratch[max_points];
        std::int64_t* hits = w.hits.data();
        if (compiled_ != nullptr) {
            // A round holds far fewer than 2^32 shots.
            std::uint32_t counts[padded_diagrams] = {};
            auto left = static_cast<std::size_t>(w.shot_hi - w.shot_lo);
            while (left > 0) {
                const vect* group = nullptr;
                const std::size_t n = reader.whole_groups(P_, left, group);
                // A shot that straddles two stretches is copied and run alone.
                const std::size_t count = n > 0 ? n : 1;
                compiled_(n > 0 ? group : reader.take(P_, scratch), count, counts);
                if (n > 0) reader.skip(n * P_);
                left -= count;
            }
            for (int d = 0; d < plan_.diagrams; ++d)
                hits[d] += counts[d];
            return;
        }
        for (std::int64_t s = w.shot_lo; s < w.shot_hi; ++s) {
            const vect* v = reader.take(P_, scratch);
            if (memo_) {
                eval_shot<true>(plan_, v, hits);
            } else {
                eval_shot<false>(plan_, v, hits);
            }
        }
    }

    // Runs alone at the barrier: closes the round just evaluated (if any),
    // then lays out the one just drawn and plans the draws that follow it.
    void next_round() {
        if (failed_) {
            finished_ = true;
            return;
        }
        if (started_) {
            done_ += round_shots_;
            progress_.advance(done_);
            const std::size_t used = static_cast<std::size_t>(round_shots_) * P_;
            if (done_ == shots_) {
                final_ = generator_after(used - 1);
                finished_ = true;
                return;
            }
            if (stop_signal.load(std::memory_order_relaxed) != 0 || progress_.lost()) {
                stopped_ = true;
                finished_ = true;
                return;
            }
            // Fewer than P vects are left over; they open the next round.
            vect left[max_points];
            stream_reader reader(parts_, used);
            const std::size_t n = total_ - used;
            const vect* v = n > 0 ? reader.take(n, left) : left;
            // A round that completes no shot may hand back the carry itself.
            std::memmove(carry_.data(), v, n * sizeof(vect));
            carry_count_ = n;
            cur_ = 1 - cur_;
        }
        started_ = true;
        lay_out();
        // The round after this one, unless this one completes the run.
        const std::int64_t after = shots_ - done_ - round_shots_;
        plan_draws(1 - cur_, next_start_, after > 0 ? round_attempts(after) : 0);
    }

    // The set `which` of stretches draws `attempts` per thread from `start`
    // on, thread after thread.
    void plan_draws(int which, lcg start, std::size_t attempts) {
        starts_[which] = start;
        attempts_[which] = attempts;
        next_start_ = lcg_jump(start, outputs_per_attempt * attempts * workers_.size());
    }

    // The stream of the round in stretches[cur_]: the carry, then every
    // thread's stretch in thread order; each thread gets an equal share.
    void lay_out() {
        parts_.clear();
        parts_.push_back({carry_.data(), carry_count_});
        std::size_t total = carry_count_;
        for (const worker& w : workers_) {
            const drawn_stretch& d = w.stretches[cur_];
            parts_.push_back({d.vects.data(), d.count});
            total += d.count;
        }
        total_ = total;
        const auto complete = static_cast<std::int64_t>(total / P_);
        round_shots_ = std::min(complete, shots_ - done_);
        const auto T = static_cast<std::int64_t>(workers_.size());
        for (std::int64_t t = 0; t < T; ++t) {
            worker& w = workers_[static_cast<std::size_t>(t)];
            w.shot_lo = round_shots_ * t / T;
            w.shot_hi = round_shots_ * (t + 1) / T;
        }
    }

    // Attempts per thread for a round that should cover `remaining` shots (an
    // attempt is accepted about half the time), so that short runs do not
    // draw a full round for nothing.
    std::size_t round_attempts(std::int64_t remaining) const {
        const std::size_t T = workers_.size();
        const std::size_t most =
            std::max(min_round_attempts,
                     std::min(max_round_attempts, max_round_bytes / (2 * sizeof(vect) * T)));
        if (remaining >= static_cast<std::int64_t>(most * T)) return most;
        const std::size_t need = static_cast<std::size_t>(remaining) * P_;
        return std::clamp(2 * need / T + 16, min_round_attempts, most);
    }

    // The generator just after the accepted vect at `index` of the round's
    // stream, which lies in a thread's stretch (the carry holds fewer than P).
    lcg generator_after(std::size_t index) const {
        std::size_t i = index - carry_count_;
        std::size_t t = 0;
        while (i >= workers_[t].stretches[cur_].count)
            i -= workers_[t++].stretches[cur_].count;
        lcg g = workers_[t].stretches[cur_].start;
        vect v;
        for (std::size_t k = 0; k <= i; ++k)
            spher_vector(v, g);
        return g;
    }

    const shot_plan& plan_;
    const std::int64_t shots_;
    const std::size_t P_;
    const bool memo_;
    const shots_fn compiled_;  // the evaluator compiled for this order, if any
    progress_line& progress_;
    std::vector<worker> workers_;
    lcg next_start_{};  // the generator at the first attempt not yet given out
    lcg starts_[2]{};
    std::size_t attempts_[2] = {0, 0};  // per thread, for each set of stretches
    int cur_ = 0;                       // the set being evaluated
    lcg final_{};                       // the generator after the run's last vect
    std::vector<vect> carry_;
    std::size_t carry_count_ = 0;
    std::vector<stretch> parts_;
    std::size_t total_ = 0;
    std::int64_t done_ = 0;
    std::int64_t round_shots_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool stopped_ = false;
    bool failed_ = false;
};

}  // namespace

bool count_hits(std::int16_t D, std::int64_t* hits, std::int64_t N, std::int16_t P,
                const std::uint16_t* const* lists, const std::int16_t* nf,
                const std::int16_t* bounds, const engine_options& opt) {
    shot_plan plan;
    if (N < 1 || !build_shot_plan(plan, D, P, lists, nf, bounds) || !covers_all_points(plan)) {
        return count_hits_plain(D, hits, N, P, lists, nf, bounds, opt);
    }
    std::fill(hits, hits + D, 0);
    progress_line progress(N, opt.out);
    if (plan.vects_per_shot == 0) {
        // No bond is ever tested: every shot hits and draws nothing.
        std::fill(hits, hits + D, N);
        progress.advance(N);
        return true;
    }
    engine e(plan, N, opt, progress);
    return e.run(hits);
}

bool multi_integrate(std::int16_t D, float* integrals, std::int64_t N, std::int16_t P,
                     const std::uint16_t* const* lists, const std::int16_t* nf,
                     const std::int16_t* bounds, const engine_options& opt) {
    std::vector<std::int64_t> hits(static_cast<std::size_t>(D));
    if (!count_hits(D, hits.data(), N, P, lists, nf, bounds, opt)) return false;
    for (int d = 0; d < D; ++d) {
        integrals[d] = signed_integral(get_vol(P, bounds + d * P),
                                       hits[static_cast<std::size_t>(d)], nf[d], N);
    }
    return true;
}

}  // namespace quorbel
