#!/usr/bin/env python3
"""Draws docs/virial_table.png from one table run of the Python package:

- left, B_n / b2^(n-1) against n in dimensions 2 to 5, with bars of three
  standard errors, on a symmetric-log scale (the signs alternate at high
  orders and dimensions);
- right, the compressibility factor of hard spheres in three dimensions,
  Z(eta) = 1 + sum_{n=2}^{m} B_n rho^(n-1), truncated at each order m,
  against the Carnahan-Starling equation. With the diameter as the unit of
  length, eta = pi rho / 6 and b2 = 2 pi / 3, so B_n rho^(n-1) is
  (B_n / b2^(n-1)) (4 eta)^(n-1).

Usage: docs/virial_table.py [--samples N] [--orders M] [--seed S] [--output FILE]
(the package must be importable: build the `python` preset and set
PYTHONPATH=build/python/python, or install it).
"""

import argparse
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402

import quorbel  # noqa: E402


def carnahan_starling(eta):
    return (1 + eta + eta**2 - eta**3) / (1 - eta) ** 3


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, default=10_000_000,
                        help="configurations of each entry")
    parser.add_argument("--orders", type=int, default=10, help="the highest order")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--output", default="docs/virial_table.png")
    args = parser.parse_args()

    orders = list(range(2, args.orders + 1))
    dimensions = [2, 3, 4, 5]
    start = time.monotonic()
    table = quorbel.table(orders, dimensions=dimensions, samples=args.samples, seed=args.seed)
    print(f"{len(table)} entries of {args.samples} configurations in "
          f"{time.monotonic() - start:.1f} s")
    print(table)

    figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.4))
    for j, d in enumerate(dimensions):
        shift = (j - 1.5) * 0.08  # keeps the bars of the dimensions apart
        left.errorbar(numpy.array(orders) + shift, table.values[:, j], yerr=table.bars[:, j],
                      fmt="o-", ms=4, capsize=3, lw=1, label=f"d = {d}")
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
    colours = plt.cm.viridis(numpy.linspace(0, 0.9, len(orders)))
    for i, n in enumerate(orders):
        z = z + table.values[i, i3] * (4 * eta) ** (n - 1)
        right.plot(eta, z, color=colours[i], lw=1, label=f"up to $B_{{{n}}}$")
    right.set_xlabel("packing fraction η")
    right.set_ylabel("Z = P / (ρ kT)")
    right.set_title("Virial series truncated at each order, 3D")
    right.set_ylim(1, carnahan_starling(0.5) * 1.1)
    right.legend(fontsize=7, ncol=2)
    figure.text(0.01, 0.01, f"quorbel -T {orders[0]}-{orders[-1]}:2-5 -N {args.samples} "
                f"-s {args.seed}", fontsize=7, color="grey")
    figure.tight_layout()
    figure.savefig(args.output, dpi=110)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
