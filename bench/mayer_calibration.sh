#!/usr/bin/env bash
# Calibration of the printed error of the Mayer-sampling method: for each
# order and dimension, twelve seeds; the scatter (standard deviation) of
# their values over the mean printed standard error should be near 1
# (within 0.8-1.25 at twelve seeds). Threads change no result, so the runs
# use several.
#
#   bench/mayer_calibration.sh [BINARY] [THREADS] [FIRST_SEED] [ORDER:D ...]
#
# FIRST_SEED starts the twelve seeds elsewhere (1 by default), and entries
# given as ORDER:D run those rows of the table alone.
set -euo pipefail
binary="${1:-build/release/quorbel}"
threads="${2:-4}"
first="${3:-1}"
shift $(($# < 3 ? $# : 3))
only="$*"
seeds=12

printf '%-5s %-3s %13s %12s %12s %12s %8s\n' order d configurations mean scatter "printed se" ratio
while read -r order d count; do
  if [ -n "$only" ] && [[ " $only " != *" $order:$d "* ]]; then continue; fi
  for ((s = first; s < first + seeds; ++s)); do
    "$binary" -m tree -j "$threads" -s "$s" -N "$count" -d "$d" -J - -c "$order" |
      awk '/"b2": / {v[++k] = $2} END {gsub(",", "", v[2]); gsub(",", "", v[4]); print v[2], v[4]}'
  done | awk -v o="$order" -v d="$d" -v n="$count" '
      {x[NR] = $1; se += $2; m += $1}
      END {m /= NR; for (i = 1; i <= NR; ++i) s += (x[i] - m) ^ 2; s = sqrt(s / (NR - 1));
           printf "%-5s %-3s %13s %12.4e %12.4e %12.4e %8.2f\n", o, d, n, m, s, se / NR, s / (se / NR)}'
done <<'TABLE'
6 3 2000000
8 3 1000000
10 3 2000000
6 2 2000000
8 2 1000000
6 5 1000000
6 7 500000
6 8 1000000
6 9 500000
TABLE
