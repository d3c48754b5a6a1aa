#!/usr/bin/env bash
# The cost of a target on one core: for each order, a short run measures the
# rate and the error bar (three standard errors); as the bar falls as
# 1/sqrt(N), the configurations or shots for a bar of t times the value are
# N (bar / (t |B|))^2, and their time that count over the rate. B is the
# published value in three dimensions (Clisby & McCoy, J. Stat. Phys. 122, 15
# (2006), Table 1, to order 10; orders 11 and 12 extrapolated from the ratios
# of orders 8 to 10), not the run's own estimate, which a short run at a high
# order cannot resolve. Pinned to one core with taskset. Usage: bench/cost_table.sh BINARY [SECONDS_PER_RUN] [CORE]
# [METHODS] [ORDERS]; METHODS defaults to "direct tree", ORDERS to 4 to 6 for
# the direct method and 4 to 12 for the tree method.
set -euo pipefail
bin=${1:?the quorbel binary}
budget=${2:-8}
core=${3:-2}

# B_n / b2^(n-1) in three dimensions.
reference() {
  case $1 in
    4) echo 0.2869495 ;; 5) echo 0.110252 ;; 6) echo 0.03888198 ;; 7) echo 0.01302354 ;;
    8) echo 0.0041832 ;; 9) echo 0.0013094 ;; 10) echo 0.0004035 ;; 11) echo 0.000124 ;;
    12) echo 0.0000382 ;; *) echo 0 ;;
  esac
}

measure() { # method order samples -> "rate bar"
  local out start end
  start=$(date +%s.%N)
  out=$(taskset -c "$core" "$bin" -c -j 1 -m "$1" -s 1 -N "$3" -J - "$2")
  end=$(date +%s.%N)
  python3 -c '
import json, sys
d = json.loads(sys.argv[1]); t = float(sys.argv[3]) - float(sys.argv[2])
r = d["result"]
ref = float(sys.argv[4])
print(d["samples_done"] / t, r["error"]["b2"] / (ref if ref > 0 else abs(r["value"]["b2"])))
' "$out" "$start" "$end" "$(reference "$2")"
}

human() {
  python3 -c '
import sys
s = float(sys.argv[1])
for unit, size in (("years", 365.25 * 86400), ("days", 86400), ("h", 3600), ("min", 60)):
    if s >= size:
        print("%.3g %s" % (s / size, unit)); break
else:
    print("%.2g s" % s)
' "$1"
}

printf '| method | order | samples/s | bar/B at N | N | 1 %% | 0.1 %% |\n'
printf '|---|---|---|---|---|---|---|\n'
for m in ${4:-direct tree}; do
  orders=${5:-4 5 6 7 8 9 10 11 12}
  [ "$m" = direct ] && orders=${5:-4 5 6}
  for n in $orders; do
    # A pilot of a second or so sizes the measured run.
    pilot=2000
    read -r rate _ < <(measure "$m" "$n" "$pilot")
    N=$(python3 -c "print(max(2000, int($rate * $budget)))")
    read -r rate bar < <(measure "$m" "$n" "$N")
    t1=$(python3 -c "print($N * ($bar / 0.01) ** 2 / $rate)")
    t01=$(python3 -c "print($N * ($bar / 0.001) ** 2 / $rate)")
    printf '| %s | %d | %.3g | %.3g | %d | %s | %s |\n' "$m" "$n" "$rate" "$bar" "$N" \
      "$(human "$t1")" "$(human "$t01")"
  done
done
