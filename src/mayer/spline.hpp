// Piecewise polynomials on unit intervals, convolved with a polynomial kernel
// on (-1, 1); every piece is kept in the local variable t = x - j of [j, j+1).
// Only + - * / on doubles, so the same bits on every build.
#pragma once

#include <vector>

namespace quorbel::mayer {

using poly = std::vector<double>;  // coefficient of t^k at k

// Pieces for j = -half .. half-1.
struct spline {
    int half = 0;
    std::vector<poly> pieces;
};

// The convolution of p with the kernel h on (-1, 1).
spline convolve(const spline& p, const poly& h);

// The integral of p over (0, 1).
double integral(const poly& p);

// p at t, by Horner's rule.
double value_at(const poly& p, double t);

// The derivative of p.
poly derivative(const poly& p);

}  // namespace quorbel::mayer
