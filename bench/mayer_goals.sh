#!/usr/bin/env bash
# The goal table of the Mayer-sampling method: for each order and dimension,
# the difficulty (standard error of B_n/b2^(n-1) x sqrt(CPU seconds)) of one
# thread, the median over five seeds, measured for this build and, when a
# second binary is given, for it too in the same minutes (the two alternate,
# pinned to one processor), with the ratio old/new. The goal is beside each.
# Each run lasts about a second, long enough for the memos to fill as in a
# long run and for the CPU time to be read to a percent.
#
#   bench/mayer_goals.sh [BINARY] [OLD_BINARY] [CPU]
set -euo pipefail
binary="${1:-build/release/quorbel}"
old="${2:-}"
cpu="${3:-2}"
runs=5

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# One run's difficulty, configurations a second and per-configuration sd.
measure() {  # binary order dimension configurations seed
  local out t
  out=$({ /usr/bin/env time -f 'cpu %U %S' taskset -c "$cpu" "$1" -m tree -j 1 -v -s "$5" \
           -N "$4" -d "$3" "$2" | tr '\r' '\n'; } 2>&1)
  t=$(echo "$out" | awk '/^cpu/ {print $2 + $3}')
  echo "$out" | awk -v t="$t" -v n="$4" '/^Standard error:/ {
      se = $3; sd = $NF; printf "%.3e %.4g %.4g\n", se * sqrt(t), n / t, sd }'
}

printf '%-5s %-3s %11s %12s %11s %12s %8s %10s  %s\n' order d "configs/s" "sd/config" \
  difficulty "old" ratio goal met
while read -r order d count goal; do
  new_d=(); old_d=(); rate=(); sd=()
  for ((s = 1; s <= runs; ++s)); do
    read -r dd rr ss < <(measure "$binary" "$order" "$d" "$count" "$s")
    new_d+=("$dd"); rate+=("$rr"); sd+=("$ss")
    if [[ -n "$old" ]]; then
      read -r dd rr ss < <(measure "$old" "$order" "$d" "$count" "$s")
      old_d+=("$dd")
    fi
  done
  nd=$(printf '%s\n' "${new_d[@]}" | median)
  od="-"; ratio="-"
  if [[ -n "$old" ]]; then
    od=$(printf '%s\n' "${old_d[@]}" | median)
    ratio=$(awk -v a="$od" -v b="$nd" 'BEGIN {printf "%.2f", a / b}')
  fi
  met=$(awk -v a="$nd" -v g="$goal" 'BEGIN {print (a <= g) ? "yes" : "no"}')
  printf '%-5s %-3s %11s %12s %11s %12s %8s %10s  %s\n' "$order" "$d" \
    "$(printf '%s\n' "${rate[@]}" | median)" "$(printf '%s\n' "${sd[@]}" | median)" \
    "$nd" "$od" "$ratio" "$goal" "$met"
done <<'TABLE'
6 3 10000000 1.7e-4
8 3 3000000 9e-4
10 3 300000 6e-3
12 3 40000 3e-2
8 2 3000000 8.7e-4
6 5 6000000 3.1e-4
6 8 3000000 2.4e-4
TABLE
