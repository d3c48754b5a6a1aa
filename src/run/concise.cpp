// The concise notation, value(error).
#include "run/concise.hpp"

#include <cmath>
#include <cstdio>

namespace quorbel::run {

namespace {

// The decimals k at which the error shows two digits, and those digits.
void two_digits(double error, int& k, double& digits) {
    k = 0;
    double scaled = error;
    while (scaled < 10.0 && k < 30) {
        scaled *= 10.0;
        ++k;
    }
    // Rounding may carry into a third digit (9.96 to 100): one decimal less.
    digits = std::round(scaled);
    if (digits >= 100.0 && k > 0) {
        --k;
        digits = std::round(scaled / 10.0);
    }
}

}  // namespace

int concise_decimals(double error) {
    if (!std::isfinite(error) || !(error > 0.0)) return 6;
    int k = 0;
    double digits = 0.0;
    two_digits(error, k, digits);
    return k;
}

std::string concise(double value, double error) {
    char text[96];
    if (!std::isfinite(error) || !(error >= 0.0)) {
        std::snprintf(text, sizeof text, "%.6f(?)", value);
        return text;
    }
    if (error == 0.0) {
        std::snprintf(text, sizeof text, "%.6f(0)", value);
        return text;
    }
    int k = 0;
    double digits = 0.0;
    two_digits(error, k, digits);
    std::snprintf(text, sizeof text, "%.*f(%.0f)", k, value, digits);
    return text;
}

}  // namespace quorbel::run
