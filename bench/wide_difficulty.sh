#!/usr/bin/env bash
# The wide path's cost at the orders and dimensions of the high-dimensional
# goals: for each (d, n), eight seeds on one thread each (run side by side);
# the difficulty (scatter / |mean|) * sqrt(mean CPU seconds) from the scatter
# of the seeds, not the printed error, and the calibration (scatter over the
# mean printed standard error), the share of configurations with S != 0 and
# the CPU time a configuration.
#
#   [SEEDS=k] bench/wide_difficulty.sh [BINARY] [D:N:CONFIGURATIONS ...]
set -euo pipefail
binary="${1:-build/release/quorbel}"
shift $(($# < 1 ? $# : 1))
points="${*:-12:24:45000 20:64:20000 50:64:18000 20:128:8000 15:128:6000}"
seeds="${SEEDS:-8}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-4s %-4s %9s %12s %10s %10s %7s %8s %10s %9s\n' d n configs mean scatter "printed se" calib "CPU s" difficulty "S != 0"
for point in $points; do
  IFS=: read -r d n count <<<"$point"
  for ((s = 1; s <= seeds; ++s)); do
    (/usr/bin/time -f "cpu %U %S" "$binary" -m tree -j 1 -s "$s" -N "$count" -d "$d" -J - -c "$n" \
      >"$work/$s.json" 2>"$work/$s.time") &
  done
  wait
  for ((s = 1; s <= seeds; ++s)); do
    read -r value se nonzero < <(python3 -c 'import json, sys
j = json.load(open(sys.argv[1]))
print(j["result"]["value"]["b2"], j["result"]["standard_error"]["b2"], j["sampling"]["nonzero_fraction"])' "$work/$s.json")
    cpu=$(awk '/^cpu/ {print $2 + $3}' "$work/$s.time")
    echo "$value $se $cpu $nonzero"
  done | awk -v d="$d" -v n="$n" -v c="$count" '
      {x[NR] = $1; m += $1; se += $2; t += $3; z += $4}
      END {m /= NR; for (i = 1; i <= NR; ++i) s += (x[i] - m) ^ 2; s = sqrt(s / (NR - 1));
           t /= NR; a = m < 0 ? -m : m;
           printf "%-4s %-4s %9s %12.5g %10.3g %10.3g %7.2f %8.1f %10.3g %9.4f\n",
                  d, n, c, m, s, se / NR, s / (se / NR), t, s / a * sqrt(t), z / NR}'
done
