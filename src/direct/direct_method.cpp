// The direct method's run and report. Both timings start after the diagrams
// are compiled; "Total time" ends before the per-diagram work, so it exceeds
// "Done in" only by the printing of that line.
#include "direct/direct_method.hpp"

#include <chrono>
#include <cstdio>
#include <numbers>

#include "direct/assemble.hpp"
#include "direct/diagrams.hpp"
#include "direct/numeric.hpp"
#include "direct/shot_units.hpp"
#include "run/runner.hpp"

namespace quorbel::direct {

namespace {

using clock = std::chrono::steady_clock;

double seconds_since(clock::time_point t0, clock::time_point t) {
    return std::chrono::duration<double>(t - t0).count();
}

// True when `shots` shots of order n would draw more random numbers than the
// generator's period, 2^47 outputs: one vect costs 3 / (π/6) outputs on
// average, since the ball fills π/6 of the cube.
bool exceeds_period(int n, std::int64_t shots) {
    if (n < 3) return false;  // order 2 draws nothing
    const long double draws =
        static_cast<long double>(shots) * (n - 1) * 18.0L / std::numbers::pi_v<long double>;
    return draws > 0x1p47L;
}

void print_result(std::FILE* out, int n, float value, float error) {
    const long double p = int_pow(inverse_b2, n - 1);
    std::fprintf(out, "B%d=%f +- %f= (%f +- %f)(b2)^%d\n", n, static_cast<double>(value),
                 static_cast<double>(error),
                 static_cast<double>(static_cast<long double>(value) * p),
                 static_cast<double>(static_cast<long double>(error) * p), n - 1);
}

}  // namespace

run::run_outcome run_direct(const run::request& r, run::context& ctx) {
    const auto n = static_cast<std::int16_t>(r.order);
    const compiled_order c = compile_order(n);
    const shot_units units(n, lcg_seeded(static_cast<std::uint32_t>(r.seed)), r.samples);

    if (exceeds_period(n, r.samples)) {
        std::fprintf(ctx.err,
                     "Warning: %lld shots draw more random numbers than the generator's period "
                     "of 2^47; the shots beyond it reuse the same random numbers and add no "
                     "independent information.\n",
                     static_cast<long long>(r.samples));
    }

    const clock::time_point t0 = clock::now();
    run::unit_runner<shot_units> runner(units, ctx, r.threads, {});
    if (runner.run() == run::run_outcome::stopped) return run::run_outcome::stopped;
    if (ctx.verbose) std::fprintf(ctx.out, "\nDone in %fs\n", seconds_since(t0, clock::now()));
    const clock::time_point t2 = clock::now();

    const coefficient b = assemble(c, runner.reached().total.hits.data(), r.samples);
    if (ctx.verbose) {
        for (int i = 0; i < c.D; ++i) {
            const auto d = static_cast<std::size_t>(i);
            std::fprintf(ctx.out, "I[%d]%d=%f +- %f\n", r.order, i,
                         static_cast<double>(b.integrals[d]), static_cast<double>(b.errors[d]));
        }
        std::fprintf(ctx.out, "Total time: %fs\n", seconds_since(t0, t2));
    }
    // A run whose lines were lost has no result line.
    if (std::ferror(ctx.out) != 0) throw run::output_lost{};
    print_result(ctx.out, r.order, b.value, b.error);
    return run::run_outcome::finished;
}

}  // namespace quorbel::direct
