// Cody-Waite reduction by ln 2 and a Taylor polynomial for exp; the
// mantissa's atanh series for log; Lentz's evaluation of the continued
// fraction for the incomplete beta function.
#include "mayer/integrals/plain_math.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quorbel::mayer {

namespace {

// ln 2 as a head of 32 significant bits and the rest, so that n * head is
// exact for |n| < 2^20.
constexpr double ln2_head = 0x1.62e42fefp-1;
constexpr double ln2_tail = 0x1.473de6af278edp-34;

// 1/k! for k = 0..14, each from the last by one correctly rounded division
// at compile time.
constexpr std::array<double, 15> inverse_factorials() {
    std::array<double, 15> c{};
    c[0] = 1.0;
    for (int k = 1; k < 15; ++k)
        c[static_cast<std::size_t>(k)] = c[static_cast<std::size_t>(k - 1)] / k;
    return c;
}

constexpr std::array<double, 15> taylor = inverse_factorials();

}  // namespace

double plain_exp(double x) {
    if (x != x) return x;
    if (x < -745.0) return 0.0;
    if (x > 709.0) return HUGE_VAL;
    const double q = x * 0x1.71547652b82fep0;  // x / ln 2
    const int n = static_cast<int>(q < 0.0 ? q - 0.5 : q + 0.5);
    const double r = (x - n * ln2_head) - n * ln2_tail;  // |r| <= 0.35
    // Σ r^k / k! to k = 14: the first term left out is below 2^-60.
    double sum = taylor[14];
    for (int k = 13; k >= 0; --k)
        sum = sum * r + taylor[static_cast<std::size_t>(k)];
    // times 2^n, built in the exponent field (exact); below the normal range
    // as 2^(n+54) then 2^-54, so that only the last product rounds.
    const auto power = [](int e) {
        return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
    };
    if (n >= -1022) return sum * power(n);
    return sum * power(n + 54) * power(-54);
}

double plain_log(double x) {
    int e = 0;
    double m = std::frexp(x, &e);    // x = m 2^e, 1/2 <= m < 1
    if (m < 0x1.6a09e667f3bcdp-1) {  // below sqrt(1/2)
        m *= 2.0;
        --e;
    }
    // ln m = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double sum = 0.0;
    for (int k = 27; k >= 1; k -= 2)
        sum = sum * t2 + 1.0 / k;
    return e * ln2_head + (e * ln2_tail + 2.0 * t * sum);
}

namespace {

// The continued fraction of B_x(a, b) / (x^a (1 - x)^b / a), modified Lentz.
double beta_fraction(double x, double a, double b) {
    constexpr double tiny = 1e-300;
    const auto guard = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
    double c = 1.0;
    double d = 1.0 / guard(1.0 - (a + b) * x / (a + 1.0));
    double h = d;
    for (int m = 1; m < 10000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a - 1.0 + m2) * (a + m2));
        d = 1.0 / guard(1.0 + aa * d);
        c = guard(1.0 + aa / c);
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1.0 + m2));
        d = 1.0 / guard(1.0 + aa * d);
        c = guard(1.0 + aa / c);
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < 1e-16) break;
    }
    return h;
}

}  // namespace

double regularised_beta(double x, double a, double b, double whole, double front) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(x, a, b) / (a * whole);
    return 1.0 - front * beta_fraction(1.0 - x, b, a) / (b * whole);
}

}  // namespace quorbel::mayer
