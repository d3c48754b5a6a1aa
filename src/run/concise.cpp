#include "run/concise.hpp"

#include <cmath>
#include <cstdio>

namespace quorbel::run {

namespace {

template <class... T>
std::string printed(const char* format, T... values) {
    char buffer[96];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The value with k decimals, without the sign of a value that rounds to 0.
std::string fixed(double value, int k) {
    std::string s = printed("%.*f", k, value);
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

}  // namespace

std::string concise(double value, double error) {
    if (!std::isfinite(value) || !std::isfinite(error) || error < 0) {
        return printed("%g(%g)", value, error);
    }
    if (error == 0) return fixed(value, 6) + "(0)";
    if (error >= 9.95) {
        // Two significant digits of a whole error.
        double scale = 1;
        while (error / scale >= 99.5)
            scale *= 10;
        const double digits = std::round(error / scale) * scale;
        return fixed(value, 0) + printed("(%.0f)", digits);
    }
    // The decimals k that put the error in [10, 100); one fewer when it
    // rounds up to 100 there, giving 10.
    int k = 0;
    double scaled = error;
    double before = error;
    while (scaled < 10 && k < 40) {
        before = scaled;
        scaled *= 10;
        ++k;
    }
    if (std::round(scaled) >= 100)
        return fixed(value, k - 1) + printed("(%.0f)", std::round(before));
    return fixed(value, k) + printed("(%.0f)", std::round(scaled));
}

}  // namespace quorbel::run
