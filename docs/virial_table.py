#!/usr/bin/env python3
"""Draws a figure of one table run of the Python package:

- left, B_n / b2^(n-1) against n in dimensions 2 to 5, with bars of three
  standard errors, on a symmetric-log scale (the signs alternate at high
  orders and dimensions), over the published values of Clisby and McCoy,
  J. Stat. Phys. 122, 15 (2006), Table 1 (B2 to B4 exact);
- right, the compressibility factor of hard spheres in three dimensions,
  Z(eta) = 1 + sum_{n=2}^{m} B_n rho^(n-1), truncated at each order m, with
  a band of three standard errors (the coefficients' errors added in
  quadrature, as independent entries), against the Carnahan-Starling
  equation. With the diameter as the unit of length, eta = pi rho / 6 and
  b2 = 2 pi / 3, so B_n rho^(n-1) is (B_n / b2^(n-1)) (4 eta)^(n-1).

Usage: docs/virial_table.py --output FILE [--samples N] [--orders M] [--seed S]
                            [--threads T]
(the package must be importable: build the `python` preset and set
PYTHONPATH=build/python/python, or install it). The figure goes where
--output says, and nowhere else; the committed one is docs/virial_table.png.
"""

import argparse
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402

import quorbel  # noqa: E402


# B_n / b2^(n-1) for n = 2, 3, ... 10, by dimension: Clisby & McCoy (2006),
# Table 1 (its B3 and B4 are exact; B5 on, Monte Carlo with the last
# digits' error in parentheses there).
PUBLISHED = {
    2: [1.0, 0.782004, 0.53223180, 0.33355604, 0.1988425, 0.1148728, 0.0649930, 0.0362193,
        0.0199537],
    3: [1.0, 0.625, 0.2869495, 0.110252, 0.03888198, 0.01302354, 0.0041832, 0.0013094,
        0.0004035],
    4: [1.0, 0.506340, 0.15184606, 0.0357041, 0.0077359, 0.0014303, 0.0002888, 0.0000441,
        0.0000113],
    5: [1.0, 0.414063, 0.0759724807, 0.0129551, 0.0009815, 0.0004162, -0.0001120, 0.0000747,
        -0.0000492],
}


def carnahan_starling(eta):
    return (1 + eta + eta**2 - eta**3) / (1 - eta) ** 3


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, default=10_000_000,
                        help="configurations of each entry")
    parser.add_argument("--orders", type=int, default=10, help="the highest order")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=None,
                        help="threads of the run [default: every processor]")
    parser.add_argument("--output", required=True,
                        help="where to write the figure (PNG, PDF or SVG, by its name)")
    args = parser.parse_args()

    orders = list(range(2, args.orders + 1))
    dimensions = [2, 3, 4, 5]
    start = time.monotonic()
    table = quorbel.table(orders, dimensions=dimensions, samples=args.samples, seed=args.seed,
                          threads=args.threads)
    print(f"{len(table)} entries of {args.samples} configurations in "
          f"{time.monotonic() - start:.1f} s")
    print(table)

    figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.4))
    for j, d in enumerate(dimensions):
        shift = (j - 1.5) * 0.08  # keeps the bars of the dimensions apart
        left.errorbar(numpy.array(orders) + shift, table.values[:, j], yerr=table.bars[:, j],
                      fmt="o-", ms=4, capsize=3, lw=1, label=f"d = {d}")
    for j, d in enumerate(dimensions):
        known = [n for n in orders if n - 2 < len(PUBLISHED[d])]
        left.plot(numpy.array(known) + (j - 1.5) * 0.08, [PUBLISHED[d][n - 2] for n in known],
                  "kx", ms=5, mew=1, label="Clisby & McCoy 2006" if j == 0 else None)
    left.set_yscale("symlog", linthresh=1e-4)
    left.axhline(0, color="grey", lw=0.5)
    left.set_xlabel("order n")
    left.set_ylabel("$B_n / b_2^{\\,n-1}$")
    left.set_title("Hard-sphere virial coefficients (bars: 3 standard errors)")
    left.legend()

    eta = numpy.linspace(0, 0.5, 201)
    right.plot(eta, carnahan_starling(eta), "k-", lw=2, label="Carnahan–Starling")
    i3 = dimensions.index(3)
    z = numpy.ones_like(eta)
    variance = numpy.zeros_like(eta)
    colours = plt.cm.viridis(numpy.linspace(0, 0.9, len(orders)))
    for i, n in enumerate(orders):
        z = z + table.values[i, i3] * (4 * eta) ** (n - 1)
        variance = variance + (table.standard_errors[i, i3] * (4 * eta) ** (n - 1)) ** 2
        band = 3 * numpy.sqrt(variance)
        right.fill_between(eta, z - band, z + band, color=colours[i], alpha=0.25, lw=0)
        right.plot(eta, z, color=colours[i], lw=1, label=f"up to $B_{{{n}}}$")
    right.set_xlabel("packing fraction η")
    right.set_ylabel("Z = P / (ρ kT)")
    right.set_title("Virial series truncated at each order, 3D (bands: 3 s.e.)")
    right.set_ylim(1, carnahan_starling(0.5) * 1.1)
    right.legend(fontsize=7, ncol=2)
    figure.text(0.01, 0.01, f"quorbel -T {orders[0]}-{orders[-1]}:2-5 -N {args.samples} "
                f"-s {args.seed}", fontsize=7, color="grey")
    figure.tight_layout()
    figure.savefig(args.output, dpi=110)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
