// The ring integral R_n = ∫ |f_12 f_23 ... f_n1| dr_2..dr_n of unit spheres,
// the normaliser of a Hamiltonian-cycle reference, in dimensions 1 to 16.
#pragma once

namespace quorbel::mayer {

// True when ring_ratio is available in dimension d.
bool has_ring_integral(int d);

// R_n / V_d^(n-1): the probability that a random chain of n - 1 unit-ball
// steps ends within distance 1 of its start; n >= 2, the same bits on every
// build. In d = 1 and 3, exact piecewise polynomial arithmetic in doubles
// (only + - * /):
//   d = 1: R_n is the n-fold self-convolution of the indicator of (-1, 1)
//          at 0, i.e. the integral over (-1, 1) of the (n-1)-fold one.
//   d = 3: with P(x) = pi (1 - x^2) on |x| < 1, the projection of the ball
//          onto a line, projections of convolutions are 1D convolutions and
//          a radial g has g(0) = -P''(0) / (2 pi); P'' has the part -2 pi
//          on (-1, 1) and 2 pi at ±1, so R_n = ∫_{-1}^{1} P_{n-1} - 2 P_{n-1}(1)
//          with P_{n-1} the (n-1)-fold 1D convolution of P.
//   other d: the Fourier-Bessel integral below, tabulated once.
double ring_ratio(int n, int d);

// R_n / V_d^(n-1) by the Fourier form of the convolution, with Bessel
// functions: a numerical integral good to about 1e-11 relative for n >= 3
// (d >= 2) and n >= 4 (d = 1); it makes and checks the table.
double ring_ratio_fourier(int n, int d);

}  // namespace quorbel::mayer
