// Ring integrals R_n = ∫ f_12 f_23 ... f_n1 dr_2..dr_n of unit spheres for
// 2 <= n <= 128 and 1 <= d <= 128, as R_n / V_d^(n-1), the chance that a walk
// of n - 1 uniform unit-ball steps ends within 1 of its start: a number
// between about 1e-110 and 1, while V_d^(n-1) itself leaves the range of a
// double (V_100 ~ 2e-40), so only logarithms of R_n are given.
#pragma once

namespace quorbel::mayer {

inline constexpr int max_ring_order = 128;
inline constexpr int max_ring_dimension = 128;

// R_n / V_d^(n-1), the same bits on every build (a committed table made in
// MPFR by bench/ring_ratio_table.cpp, which also checks it); for d <= 16 and
// n <= 16 the values of ring_ratio, bit for bit. Throws std::invalid_argument
// outside 2 <= n <= 128, 1 <= d <= 128.
double ring_integral_ratio(int n, int d);

// ln V_d and ln R_n = ln(R_n / V_d^(n-1)) + (n - 1) ln V_d, from libm: for
// reports, never for a draw.
double log_ball_volume(int d);
double log_ring_integral(int n, int d);

}  // namespace quorbel::mayer
