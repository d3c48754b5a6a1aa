// What a typed number most plausibly means: digits with '_', ',' or '\''
// between them, a decimal exponent, or a k, M, G or T suffix. Only used to
// suggest a spelling; the run reads the number as "%d" does.
#include "cli/warnings.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli/options.hpp"
#include "mayer/ball_point.hpp"
#include "mayer/method.hpp"
#include "mayer/overlap_graph.hpp"

namespace quorbel::cli {

namespace {

// Formats twice: once without a buffer to learn the length, then into a string with one extra char
// for snprintf's terminator, which the last resize drops. The values pass through C varargs, so a
// std::string must be given as c_str(). An empty or failed result gives an empty string.
template <class... T>
std::string printed(const char* format, T... values) {
    const int n = std::snprintf(nullptr, 0, format, values...);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), format, values...);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// A typed text as a warning quotes it: one line, control and non-ASCII
// bytes written as \xhh.
std::string shown(const char* text) {
    std::string s;
    for (const char* p = text; *p != '\0'; ++p) {
        // Where char is signed, a byte of 0x80 or more would be negative and print as more than
        // two hex digits.
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte <= 0x7E) {
            s += *p;
        } else {
            s += printed("\\x%02x", static_cast<unsigned>(byte));
        }
    }
    return s;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The whole number the text means, if it plainly means one.
bool intended_whole(const char* text, long long& value) {
    std::string plain;
    for (const char* s = text; *s != '\0'; ++s) {
        const bool separator = *s == '_' || *s == ',' || *s == '\'';
        // A separator is dropped only between two digits, so 1_000 becomes 1000 while 1__000 keeps
        // both marks and is refused below. The test s > text guards s[-1]; s[1] is at worst the
        // terminator.
        if (separator && s > text && is_digit(s[-1]) && is_digit(s[1])) continue;
        plain += *s;
    }
    const char* begin = plain.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin) return false;
    // Hexadecimal, infinities and NaNs are not what a count means.
    for (const char* s = begin; s != end; ++s) {
        if (*s == 'x' || *s == 'X' || *s == 'n' || *s == 'N' || *s == 'i' || *s == 'I')
            return false;
    }
    if (*end != '\0') {
        const char suffix = *end;
        // Zero stands for no known suffix. One letter may follow the number and must end the text:
        // 1.5k gives 1500, 10kB is refused.
        double scale = 0;
        if (suffix == 'k' || suffix == 'K') scale = 1e3;
        if (suffix == 'M') scale = 1e6;
        if (suffix == 'G') scale = 1e9;
        if (suffix == 'T') scale = 1e12;
        if (scale == 0 || end[1] != '\0') return false;
        v *= scale;
    }
    // The bound of 2^62 keeps the cast to long long defined, and the floor test refuses fractions
    // such as 2.5.
    if (!std::isfinite(v) || std::fabs(v) >= 0x1p62 || v != std::floor(v)) return false;
    value = static_cast<long long>(v);
    return true;
}

}  // namespace

std::string number_warning(const char* label, const char* text) {
    const char* s = text;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    // Blanks and one sign are skipped by hand to find where the digits begin and end; text that
    // stops right after them needs no warning.
    if (*s == '+' || *s == '-') ++s;
    if (!is_digit(*s))
        return printed("Warning: %s '%s' holds no number and was not read.\n", label,
                       shown(text).c_str());
    while (is_digit(*s))
        ++s;
    if (*s == '\0') return {};
    std::int64_t read = 0;
    // The value as read, whatever range the option takes.
    read_number(text, INT64_MIN + 1, INT64_MAX, read);
    // The first character after the digits is named only if printable, so that a control byte
    // cannot break the one-line message.
    const auto byte = static_cast<unsigned char>(*s);
    const std::string where =
        byte >= 0x20 && byte <= 0x7E ? printed(", up to '%c'", *s) : std::string();
    long long meant = 0;
    // For 1e9 the digits stop at 'e', so 1 was read and 1000000000 is suggested. For 12.0 both
    // values are 12, and the general message below is used instead.
    if (intended_whole(text, meant) && meant != read) {
        return printed("Warning: %s '%s' was read as %lld%s; write %lld for %s.\n", label,
                       shown(text).c_str(), static_cast<long long>(read), where.c_str(), meant,
                       shown(text).c_str());
    }
    return printed("Warning: %s '%s' was read as %lld%s; only whole decimal numbers are read.\n",
                   label, shown(text).c_str(), static_cast<long long>(read), where.c_str());
}

// Text that was read whole is not filtered out here: 42 gives "42".
std::string meant_number(const char* text) {
    long long meant = 0;
    return intended_whole(text, meant) ? std::to_string(meant) : std::string();
}

std::string trailing_warning(int argc, char* const* argv, int from) {
    if (from >= argc) return {};
    std::string names;
    for (int i = from; i < argc; ++i)
        names.append(i > from ? " '" : "'").append(shown(argv[i])).append("'");
    // The verb follows the count of ignored arguments, one or several.
    return printed("Warning: %s after the order %s not read; options go before the order.\n",
                   names.c_str(), argc - from > 1 ? "are" : "is");
}

std::string tree_hint(long long order, long long dimension) {
    const std::string reach =
        printed("Hint: -m tree computes orders %d to %d in dimensions 1 to %d", mayer::min_order,
                mayer::max_tree_order, mayer::max_tree_dimension);
    // The example carries -d only for a dimension that was given and is not 3.
    if (dimension != 0 && dimension != 3) {
        return printed("%s, e.g. quorbel -m tree -d %lld -e 0.01 %lld.\n", reach.c_str(), dimension,
                       order);
    }
    return printed("%s, e.g. quorbel -m tree -e 0.01 %lld.\n", reach.c_str(), order);
}

std::string tree_reach_hint() {
    return printed("Hint: -m tree computes orders %d to %d in dimensions 1 to %d.\n",
                   mayer::min_order, mayer::max_tree_order, mayer::max_tree_dimension);
}

// The ranges follow the tree method's constants, but the two sample tables are fixed text and must
// be kept within them by hand.
std::string table_hint() {
    return printed(
        "Hint: -T takes orders %d to %d and dimensions 1 to %d, each once: -T 2-10, -T "
        "4,6,8:2-5.\n",
        mayer::min_order, mayer::max_tree_order, mayer::max_tree_dimension);
}

}  // namespace quorbel::cli
