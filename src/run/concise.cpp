// The concise notation, value(error).
#include "run/concise.hpp"

#include <cmath>
#include <cstdio>

#include "run/decimal_number.hpp"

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

// The decimals k at which a positive finite error below 9.95 shows two
// digits, and those digits: k puts it in [10, 100), one decimal fewer when
// it rounds up to 100 there (9.96 gives 10).
void two_digits(double error, int& k, double& digits) {
    k = 0;
    double scaled = error;
    double before = error;
    while (scaled < 10.0 && k < 40) {
        before = scaled;
        scaled *= 10.0;
        ++k;
    }
    digits = std::round(scaled);
    if (digits >= 100.0 && k > 0) {
        --k;
        digits = std::round(before);
    }
}

}  // namespace

int concise_decimals(double error) {
    if (!std::isfinite(error) || !(error > 0.0)) return 6;
    if (error >= 9.95) return 0;
    int k = 0;
    double digits = 0.0;
    two_digits(error, k, digits);
    return k;
}

std::string concise(double value, double error) {
    if (!std::isfinite(error) || !(error >= 0.0)) return fixed(value, 6) + "(?)";
    if (error == 0.0) return fixed(value, 6) + "(0)";
    if (error >= 9.95) {
        // Two significant digits of a whole error.
        double scale = 1;
        while (error / scale >= 99.5)
            scale *= 10;
        return fixed(value, 0) + printed("(%.0f)", std::round(error / scale) * scale);
    }
    int k = 0;
    double digits = 0.0;
    two_digits(error, k, digits);
    return fixed(value, k) + printed("(%.0f)", digits);
}

namespace {

bool takes_exponent(double value, double error) {
    return std::isfinite(error) && std::isfinite(value) &&
           ((error > 0.0 && error < 1e-15) || std::fabs(value) >= 1e15);
}

}  // namespace

std::string concise_wide(double value, double error) {
    if (!takes_exponent(value, error)) return concise(value, error);
    // The error's power of ten sets the exponent: value and error scaled by
    // 10^-e to put the error within [1e-15, 1e15), written in concise, then
    // the exponent after.
    const decimal_number v = decimal_of(std::fabs(value) > error ? value : error);
    const std::int64_t e = v.exponent;
    double scaled_value = value;
    double scaled_error = error;
    for (std::int64_t i = 0; i < e; ++i) {
        scaled_value /= 10.0;
        scaled_error /= 10.0;
    }
    for (std::int64_t i = e; i < 0; ++i) {
        scaled_value *= 10.0;
        scaled_error *= 10.0;
    }
    return concise(scaled_value, scaled_error) + printed("e%+03lld", static_cast<long long>(e));
}

std::string bar_wide(double value, double error, double bar) {
    if (!takes_exponent(value, error)) return printed("%.*f", concise_decimals(error), bar);
    return printed("%.1e", bar);
}

}  // namespace quorbel::run
