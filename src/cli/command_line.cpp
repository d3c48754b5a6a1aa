// The options, left to right, a later one overriding an earlier one. The
// messages, two of them in Spanish, are pinned byte for byte by the
// command-line table of tests/end_to_end/cli_test.cpp.
#include "cli/command_line.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/method_options.hpp"
#include "cli/options.hpp"
#include "cli/warnings.hpp"

namespace quorbel::cli {

namespace {

// The program's own options, then those of the methods' parameters.
std::string make_optstring() {
    std::string letters = "cvs:N:j:m:o:r:e:J:T:p:";
    for (const method_option& o : method_options())
        letters.append({o.letter, ':'});
    return letters;
}

bool is_method_option(int c) {
    for (const method_option& o : method_options()) {
        if (o.letter == c) return true;
    }
    return false;
}

// A relative error: a positive finite decimal number, read whole; `unread`
// says whether a refused one was no number at all.
void read_target(const char* arg, double& value, const char*& bad, bool& unread) {
    char* end = nullptr;
    const double v = std::strtod(arg, &end);
    unread = end == arg || *end != '\0';
    if (unread || !(v > 0.0) || !std::isfinite(v)) {
        bad = arg;
        return;
    }
    value = v;
    bad = nullptr;
}

// Reads one option value into value, or keeps its text in bad when it is out
// of [lo, hi]. A value without digits changes nothing, unless digits are
// required (the thread count has no earlier value to keep). True when the
// option counts as given.
bool read_value(const char* arg, std::int64_t lo, std::int64_t hi, bool digits_required,
                std::int64_t& value, const char*& bad) {
    std::int64_t v = 0;
    switch (read_number(arg, lo, hi, v)) {
        case number_read::in_range:
            value = v;
            bad = nullptr;
            return true;
        case number_read::none:
            if (digits_required) bad = arg;
            return digits_required;
        case number_read::out_of_range:
            bad = arg;
            return true;
    }
    return false;
}

void read_option(command_line& s, const run_limits& limits, int c, const char* arg) {
    if (c == 's' || c == 'N' || c == 'j' || is_method_option(c)) {
        const char label[] = {'-', static_cast<char>(c), '\0'};
        if (std::string w = number_warning(label, arg); !w.empty()) s.warnings.push_back(w);
    }
    if (is_method_option(c)) {
        s.method_options.add(typed_option_of(static_cast<char>(c), arg));
        return;
    }
    switch (c) {
        case 'c':
            s.verbose = false;
            break;
        case 'v':
            s.verbose = true;
            break;
        case 's':
            read_value(arg, INT32_MIN, INT32_MAX, false, s.seed, s.bad_seed);
            s.seed_given = s.seed != time_seed;
            break;
        case 'N':
            s.shots_text = arg;
            if (read_value(arg, 1, limits.max_shots, false, s.shots, s.bad_shots))
                s.shots_given = true;
            break;
        case 'm':
            s.method = arg;
            s.method_given = true;
            break;
        case 'T':
            s.table = arg;
            break;
        case 'o':
            s.checkpoint = arg;
            break;
        case 'r':
            s.resume = arg;
            s.report_only = false;
            break;
        case 'p':
            s.resume = arg;
            s.report_only = true;
            break;
        case 'e':
            read_target(arg, s.target, s.bad_target, s.target_unread);
            break;
        case 'J':
            s.json = arg;
            break;
        case 'j':
            read_value(arg, 1, limits.max_threads, true, s.threads, s.bad_threads);
            break;
        default:
            break;
    }
}

}  // namespace

run::typed_option typed_option_of(char letter, const char* text) {
    run::typed_option o;
    o.letter = letter;
    o.text = text;
    std::int64_t v = 0;
    if (read_number(text, INT32_MIN, INT32_MAX, v) == number_read::in_range) {
        o.is_number = true;
        o.number = static_cast<std::int32_t>(v);
    }
    return o;
}

asked_number order_of(const char* text) {
    std::int64_t v = 0;
    if (read_number(text, INT64_MIN, INT64_MAX, v) == number_read::in_range) return {v, text, true};
    return {0, text, false};
}

run_request request_of(const command_line& s) {
    // A value refused as it was read keeps its text.
    const auto number = [](std::int64_t v, const char* bad) {
        return bad != nullptr ? asked_number{0, bad, false} : asked(v);
    };
    run_request q;
    q.method = s.method;
    q.method_given = s.method_given;
    q.method_options = s.method_options;
    if (s.seed_given || s.bad_seed != nullptr) q.seed = number(s.seed, s.bad_seed);
    if (s.shots_given) q.samples = number(s.shots, s.bad_shots);
    if (s.shots_text != nullptr) q.samples_typed = s.shots_text;
    if (s.threads > 0 || s.bad_threads != nullptr) q.threads = number(s.threads, s.bad_threads);
    if (s.bad_target != nullptr) {
        q.error = asked_error{0.0, s.bad_target, !s.target_unread};
    } else if (s.target > 0.0) {
        q.error = asked_error{s.target, {}, true};
    }
    if (s.checkpoint != nullptr) q.checkpoint = s.checkpoint;
    if (s.resume != nullptr) q.resume = s.resume;
    q.report_only = s.report_only;
    if (s.json != nullptr) q.json = s.json;
    return q;
}

command_line parse_command_line(int argc, char* const* argv, const run_limits& limits,
                                std::FILE* err) {
    const char* name = invocation_name(argc > 0 ? argv[0] : nullptr);
    command_line s;
    s.shots = limits.default_shots;
    static const std::string optstring = make_optstring();
    option_parser p;
    for (int c; (c = next_option(p, argc, argv, optstring.c_str(), name, err)) != -1;) {
        if (c != '?') {
            read_option(s, limits, c, p.optarg);
        } else if (const auto byte = static_cast<unsigned char>(p.optopt);
                   byte >= 0x20 && byte <= 0x7E) {
            std::fprintf(err, "Opcion '-%c' desconocida.\n", p.optopt);
        } else {
            std::fprintf(err, "Caracter desconocido '\\x%x'.\n", static_cast<unsigned>(p.optopt));
        }
    }
    s.optind = p.optind;
    s.dashes = p.dashes;
    return s;
}

}  // namespace quorbel::cli
