// Decimal numbers of any exponent, from exact-rounding products alone.
#include "run/decimal_number.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorbel::run {

namespace {

// Brings |m| into [1, 10), moving the powers of ten into e; m finite, not 0.
decimal_number normalised(double m, std::int64_t e) {
    while (std::fabs(m) >= 10.0) {
        m /= 10.0;
        ++e;
    }
    while (std::fabs(m) < 1.0) {
        m *= 10.0;
        --e;
    }
    return decimal_number{m, e};
}

}  // namespace

decimal_number decimal_of(double x) {
    if (x == 0.0) return decimal_number{};
    // A subnormal x is first scaled into the normal range by one product,
    // and the power of ten it stands for taken back out.
    if (std::fabs(x) < DBL_MIN) return times(decimal_number{1.0, -300}, x * 1e300);
    return normalised(x, 0);
}

decimal_number times(const decimal_number& a, double x) {
    if (a.mantissa == 0.0 || x == 0.0) return decimal_number{};
    const decimal_number b = decimal_of(x);
    // Both mantissas are below 10 in magnitude: the product cannot overflow.
    return normalised(a.mantissa * b.mantissa, a.exponent + b.exponent);
}

decimal_number decimal_power(double base, int k) {
    decimal_number p{1.0, 0};
    for (int i = 0; i < k; ++i)
        p = times(p, base);
    return p;
}

bool as_double(const decimal_number& x, double& out) {
    if (x.mantissa == 0.0) {
        out = 0.0;
        return true;
    }
    // DBL_MAX is about 1.8e308 and DBL_MIN about 2.2e-308: exponents within
    // ±307 are normal whatever the mantissa.
    if (x.exponent > 307 || x.exponent < -307) {
        out = x.exponent > 0 ? (x.mantissa > 0.0 ? HUGE_VAL : -HUGE_VAL) : 0.0;
        return false;
    }
    double m = x.mantissa;
    for (std::int64_t e = x.exponent; e > 0; --e)
        m *= 10.0;
    for (std::int64_t e = x.exponent; e < 0; ++e)
        m /= 10.0;
    out = m;
    return true;
}

std::string scientific(const decimal_number& x, int digits) {
    if (digits < 0) digits = 0;
    if (digits > 17) digits = 17;
    double m = x.mantissa;
    std::int64_t e = x.exponent;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, m);
    // A mantissa such as 9.9996 rounds to 10.000 at four decimals: it is
    // written 1.0000 with the exponent one higher.
    if (std::fabs(std::strtod(text, nullptr)) >= 10.0) {
        m /= 10.0;
        ++e;
        std::snprintf(text, sizeof text, "%.*f", digits, m);
    }
    char exponent[32];
    std::snprintf(exponent, sizeof exponent, "e%c%02lld", e < 0 ? '-' : '+',
                  static_cast<long long>(e < 0 ? -e : e));
    return std::string(text) + exponent;
}

}  // namespace quorbel::run
