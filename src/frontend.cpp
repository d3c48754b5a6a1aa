// The front end. Messages and texts are the program's own, Spanish included.
#include "frontend.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <numbers>
#include <system_error>

#include "assemble.hpp"
#include "integrate.hpp"
#include "numeric.hpp"
#include "options.hpp"
#include "progress.hpp"
#include "random.hpp"
#include "verbosity.hpp"

namespace quorbel {

namespace {

// A colon marks an option that takes a value, so c and v stand alone while s, N and j each need
// one.
constexpr const char* optstring = "cvs:N:j:";
// Marks that the clock should choose the seed. Giving -s -1 has the same effect, since run looks
// only at the value.
constexpr std::int32_t time_seed = -1;

constexpr const char* usage_text =
    "\nUse: quorbel [OPTIONS]... i\n"
    "Computes th i-th virial coefficient by using the Ree & Hoover (1964) method\n"
    "where i < 7.\n"
    "\t-N shots\tSets the number of shots for each integral [default 1000000].\n"
    "\t-s seed\t\tChoose a random seed to have predictable results\n"
    "\t-j threads\tRuns the shots on that many threads [default: all processors].\n"
    "\t-c\t\tSilent mode.\n\n";

// The reciprocal of b2 = 2π/3, as the float 0x3EF47645.
constexpr float inverse_b2 = 0.47746482f;

// Settings of one run; a rejected value keeps its text for the message.
struct settings {
    // Run puts limits.default_shots here before it reads the options.
    std::int64_t shots = 0;
    std::int64_t seed = time_seed;
    std::int64_t threads = 0;  // 0: every processor
    // Null means no complaint is pending. Otherwise each of these points at the rejected argument
    // text itself, not a copy.
    const char* bad_seed = nullptr;
    const char* bad_shots = nullptr;
    const char* bad_threads = nullptr;
};

// Reads one option value into value, or keeps its text in bad when it is out
// of [lo, hi]. A value without digits changes nothing, unless digits are
// required (the thread count has no earlier value to keep).
void read_value(const char* arg, std::int64_t lo, std::int64_t hi, bool digits_required,
                std::int64_t& value, const char*& bad) {
    std::int64_t v = 0;
    switch (read_number(arg, lo, hi, v)) {
        case number_read::in_range:
            // A good value also clears an earlier complaint, so the last usable one wins: -N 0 -N
            // 500 runs 500 shots.
            value = v;
            bad = nullptr;
            break;
        case number_read::none:
            if (digits_required) bad = arg;
            break;
        case number_read::out_of_range:
            bad = arg;
            break;
    }
}

// Rejected values are only recorded here; run reports them once it has accepted the order.
void read_option(settings& s, const run_limits& limits, int c, const char* arg) {
    switch (c) {
        case 'c':
            vflag = 0;
            break;
        case 'v':
            vflag = 1;
            break;
        case 's':
            // These bounds let run narrow the seed to 32 bits without changing it.
            read_value(arg, INT32_MIN, INT32_MAX, false, s.seed, s.bad_seed);
            break;
        case 'N':
            read_value(arg, 1, limits.max_shots, false, s.shots, s.bad_shots);
            break;
        case 'j':
            read_value(arg, 1, limits.max_threads, true, s.threads, s.bad_threads);
            break;
        default:
            break;
    }
}

// Options come first, then the order, then the rejected option values, so with several bad
// arguments only the first failed check is reported. Nothing is seeded or drawn until all of them
// pass.
int run(int argc, char** argv, std::FILE* out, std::FILE* err, const run_limits& limits) {
    const char* name = invocation_name(argc > 0 ? argv[0] : nullptr);
    settings s;
    s.shots = limits.default_shots;
    // The flag is global, so it is set anew here; otherwise a -c from an earlier call in the same
    // process would still hold.
    vflag = 1;
    option_parser p;
    for (int c; (c = next_option(p, argc, argv, optstring, name, err)) != -1;) {
        if (c != '?') {
            // An unknown option gets a message but does not end the run. Going through unsigned
            // char keeps bytes above 0x7F from comparing as negative, so they take the hexadecimal
            // message.
            read_option(s, limits, c, p.optarg);
        } else if (const auto byte = static_cast<unsigned char>(p.optopt);
                   byte >= 0x20 && byte <= 0x7E) {
            std::fprintf(err, "Opcion '-%c' desconocida.\n", p.optopt);
        } else {
            std::fprintf(err, "Caracter desconocido '\\x%x'.\n", static_cast<unsigned>(p.optopt));
        }
    }

    // Printed after the whole option loop, so -c silences it wherever it stands among the options.
    if (vflag != 0) {
        std::fprintf(out,
                     "QUORBEL.- Computes virial coefficients for hard spheres potentials.\n"
                     "Monte Carlo integration of the Ree-Hoover diagrams of orders 2 to 6.\n");
    }
    if (p.optind >= argc) {
        std::fputs(usage_text, out);
        std::fprintf(err,
                     "You have to specify de number of the virial coefficient: 2, 3, 4, 5 or "
                     "6.\n");
        return status_usage;
    }
    const char* order_arg = argv[p.optind];
    std::int64_t n = 0;
    if (read_number(order_arg, 2, 6, n) != number_read::in_range) {
        std::fprintf(err, "Cannot compute '%s' coefficient.\n", order_arg);
        return status_usage;
    }
    if (s.bad_seed != nullptr) {
        std::fprintf(err, "Cannot use seed '%s'.\n", s.bad_seed);
        return status_usage;
    }
    if (s.bad_shots != nullptr) {
        std::fprintf(err, "Cannot run '%s' shots.\n", s.bad_shots);
        return status_usage;
    }
    if (s.bad_threads != nullptr) {
        std::fprintf(err, "Cannot use '%s' threads.\n", s.bad_threads);
        return status_usage;
    }

    std::int32_t seed = static_cast<std::int32_t>(s.seed);
    // The clock is cut to its low 32 bits and reinterpreted as signed, so the printed seed may be
    // negative.
    if (seed == time_seed)
        seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
    if (vflag != 0) std::fprintf(out, "Random seed %d.\n", seed);
    srand(static_cast<std::uint32_t>(seed));

    // Only a warning: the run goes ahead with the shots asked for.
    if (exceeds_period(static_cast<int>(n), s.shots)) {
        std::fprintf(err,
                     "Warning: %lld shots draw more random numbers than the generator's period "
                     "of 2^47; the shots beyond it reuse the same random numbers and add no "
                     "independent information.\n",
                     static_cast<long long>(s.shots));
    }

    engine_options opt;
    // Every processor unless -j says otherwise, and never more than -j may ask.
    opt.threads = static_cast<int>(
        s.threads > 0 ? s.threads
                      : std::min<std::int64_t>(available_processors(), limits.max_threads));
    opt.out = out;
    float error = 0.0f;
    const float B = multi_Bn(static_cast<std::int16_t>(n), s.shots, &error, opt);
    // Tested before any result is printed, because a stopped run has no complete B. The status
    // follows the shell's convention: signal 2 gives 130.
    if (const int sig = stop_signal.load(); sig != 0) return 128 + sig;
    // A run ended by its lost output has no result; quorbel_main reports it.
    if (std::ferror(out) != 0) return status_failure;

    // Multiplying by (1/b2)^(n−1) expresses B_n in units of b2^(n−1). For n = 3 the factor is
    // about 0.228, which takes B3 ≈ 2.7416 to 0.625.
    const long double p_b2 = int_pow(inverse_b2, static_cast<int>(n) - 1);
    std::fprintf(
        out, "B%d=%f +- %f= (%f +- %f)(b2)^%d\n", static_cast<int>(n), static_cast<double>(B),
        static_cast<double>(error), static_cast<double>(static_cast<long double>(B) * p_b2),
        static_cast<double>(static_cast<long double>(error) * p_b2), static_cast<int>(n) - 1);
    return 0;
}

}  // namespace

bool exceeds_period(int n, std::int64_t shots) {
    if (n < 3) return false;  // order 2 draws nothing
    // One vect costs 3 / (π/6) outputs on average: the ball fills π/6 of the cube.
    const long double draws =
        static_cast<long double>(shots) * (n - 1) * 18.0L / std::numbers::pi_v<long double>;
    // The estimate is an average, not an exact count. A vect costs about 5.73 outputs, so an order
    // 3 shot costs about 11.46 and the limit falls near 1.23e13 shots; at order 6 it is near
    // 4.9e12. Working in long double keeps the product from overflowing 64 bits.
    return draws > 0x1p47L;
}

// Wraps run so that lack of memory or threads becomes a message and a status, then checks the
// output whichever way run ended.
int quorbel_main(int argc, char** argv, std::FILE* out, std::FILE* err, const run_limits& limits) {
    int status = 0;
    // This global outlives a call, so an old write failure must not be reported as this one's.
    progress_errno.store(0);
    try {
        status = run(argc, argv, out, err, limits);
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "Not enough memory for the run.\n");
        status = status_failure;
    } catch (const std::system_error& e) {
        std::fprintf(err, "Cannot start the threads: %s.\n", e.code().message().c_str());
        status = status_failure;
    }
    // Cleared so that a nonzero value afterwards comes from the flush. If the stream had failed
    // earlier and the flush itself succeeds, errno stays 0 and the reason saved in progress_errno
    // is used.
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        const int reason = errno != 0 ? errno : progress_errno.load();
        std::fprintf(err, "Cannot write the output: %s.\n",
                     reason != 0 ? std::strerror(reason) : "write error");
        // An earlier failure keeps its own status: a usage error stays 255 even when the output is
        // lost too.
        if (status == 0) status = status_failure;
    }
    return status;
}

}  // namespace quorbel
