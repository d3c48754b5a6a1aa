#include "cli/options.hpp"

#include <algorithm>
#include <cstring>

namespace quorbel::cli {

int next_option(option_parser& p, int argc, char* const* argv, const char* optstring,
                const char* name, std::FILE* err) {
    if (p.letter == 1) {
        if (p.optind >= argc || argv[p.optind][0] != '-') return -1;
        if (argv[p.optind][1] == '-') {
            p.dashes = argv[p.optind++];
            return -1;
        }
    }
    const char* arg = argv[p.optind];
    const char c = arg[p.letter];
    // A '-' where a letter should be (a lone "-", or "-c-") ends the options
    // and leaves the argument to be read as the order.
    if (c == '-' || c == '\0') return -1;
    const auto next_letter = [&] {
        if (arg[++p.letter] == '\0') {
            ++p.optind;
            p.letter = 1;
        }
    };
    const char* known = c == ':' ? nullptr : std::strchr(optstring, c);
    if (known == nullptr) {
        std::fprintf(err, "%s: illegal option -- %c\n", name, c);
        // The character as a signed byte, whatever the signedness of char.
        p.optopt = static_cast<std::int8_t>(c);
        next_letter();
        return '?';
    }
    if (known[1] != ':') {
        next_letter();
        return c;
    }
    if (arg[p.letter + 1] != '\0') {
        p.optarg = arg + p.letter + 1;
        ++p.optind;
    } else if (p.optind + 1 < argc) {
        p.optarg = argv[p.optind + 1];
        p.optind += 2;
    } else {
        std::fprintf(err, "%s: option requires an argument -- %c\n", name, c);
        p.optopt = static_cast<std::int8_t>(c);
        ++p.optind;
        p.letter = 1;
        return '?';
    }
    p.letter = 1;
    return c;
}

const char* invocation_name(const char* argv0) {
    if (argv0 == nullptr) return "quorbel";
    const char* slash = std::strrchr(argv0, '/');
    return slash != nullptr ? slash + 1 : argv0;
}

number_read read_number(const char* text, std::int64_t lo, std::int64_t hi, std::int64_t& value) {
    const char* s = text;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return number_read::none;
    // Accumulate the magnitude, saturating far beyond any range in use.
    constexpr std::uint64_t cap = std::uint64_t{1} << 63;
    std::uint64_t m = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        m = m > cap / 10 ? cap : std::min(cap, m * 10 + static_cast<std::uint64_t>(*s - '0'));
    }
    if (m >= cap) return number_read::out_of_range;
    const std::int64_t v = negative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
    if (v < lo || v > hi) return number_read::out_of_range;
    value = v;
    return number_read::in_range;
}

}  // namespace quorbel::cli
