#!/usr/bin/env bash
# Parallel efficiency of the threads: the wall time of one run with -j K
# against K independent one-thread runs of N/K shots each, started together,
# order 6, for K = 8 and K = every processor. Efficiency is the independent
# runs' time over the -j K time (1 is perfect); each figure is the median of
# five runs, the two kinds alternating so that both see the same machine.
# Also the CPU time of -j K against one thread's for the same N shots.
#
#   bench/parallel_efficiency.sh [BINARY] [N]
set -euo pipefail
binary="${1:-build/release/quorbel}"
shots="${2:-80000000}"
runs=5
all="$(nproc)"

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
cpu_of() {  # user + system seconds of one command
  /usr/bin/env time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}'
}

printf '%-4s %12s %16s %10s %14s %14s\n' K "-j K (s)" "K processes (s)" efficiency "CPU -j K (s)" "CPU -j 1 (s)"
for K in 8 "$all"; do
  together=()
  apart=()
  for ((r = 0; r < runs; ++r)); do
    t0=$(now)
    "$binary" -c -s 1 -N "$shots" -j "$K" 6 >/dev/null
    t1=$(now)
    together+=("$(echo "$t1 - $t0" | bc -l)")
    t0=$(now)
    for ((k = 0; k < K; ++k)); do
      "$binary" -c -s "$((k + 2))" -N "$((shots / K))" -j 1 6 >/dev/null &
    done
    wait
    t1=$(now)
    apart+=("$(echo "$t1 - $t0" | bc -l)")
  done
  tj=$(printf '%s\n' "${together[@]}" | median)
  ta=$(printf '%s\n' "${apart[@]}" | median)
  cpu_k=$(cpu_of "$binary" -c -s 1 -N "$shots" -j "$K" 6)
  cpu_1=$(cpu_of "$binary" -c -s 1 -N "$shots" -j 1 6)
  printf '%-4s %12.3f %16.3f %10.3f %14.2f %14.2f\n' "$K" "$tj" "$ta" "$(echo "$ta / $tj" | bc -l)" "$cpu_k" "$cpu_1"
done
