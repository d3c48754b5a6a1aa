#!/usr/bin/env bash
# Scaling over MPI ranks: the same run of order 6 split as -np 1 -j 8,
# -np 2 -j 4, -np 4 -j 2 and -np 8 -j 1 (eight threads in all), for the
# direct and the tree method. Prints each split's wall time, its ratio to the
# -np 1 -j 8 time (goal: within 10 %), and its efficiency against eight
# independent one-thread processes of an eighth of the samples each, started
# together (as bench/parallel_efficiency.sh does; goal: at least 0.85). Each
# figure is the median of RUNS runs.
#
#   bench/mpi_scaling.sh [MPI_BINARY] [SHOTS] [CONFIGURATIONS] [RUNS]
set -euo pipefail
binary="${1:-build/mpi/quorbel}"
shots="${2:-400000000}"
configurations="${3:-16000000}"
runs="${4:-3}"
mpirun=(mpirun --oversubscribe --allow-run-as-root --bind-to none)

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
seconds() {  # wall seconds of one command
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
apart() {  # eight one-thread processes of an eighth each, together
  local t0 t1
  t0=$(now)
  for ((k = 0; k < 8; ++k)); do
    "$binary" -c -s "$((k + 2))" -N "$(($2 / 8))" -j 1 $1 6 >/dev/null &
  done
  wait
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

for method in direct tree; do
  if [[ $method == direct ]]; then n=$shots; flags=""; else n=$configurations; flags="-m tree"; fi
  times=()
  for ((r = 0; r < runs; ++r)); do times+=("$(apart "$flags" "$n")"); done
  t_apart=$(printf '%s\n' "${times[@]}" | median)
  printf '%s, order 6, %s samples; 8 processes of -j 1: %.3f s\n' "$method" "$n" "$t_apart"
  printf '%-16s %10s %12s %11s\n' split "wall (s)" "vs -np 1" efficiency
  base=""
  for split in "1 8" "2 4" "4 2" "8 1"; do
    read -r np j <<<"$split"
    times=()
    for ((r = 0; r < runs; ++r)); do
      # shellcheck disable=SC2086
      times+=("$(seconds "${mpirun[@]}" -np "$np" "$binary" -c -s 1 -N "$n" -j "$j" $flags 6)")
    done
    t=$(printf '%s\n' "${times[@]}" | median)
    [[ -z $base ]] && base=$t
    printf '%-16s %10.3f %12.3f %11.3f\n' "-np $np -j $j" "$t" "$(echo "$t / $base" | bc -l)" \
      "$(echo "$t_apart / $t" | bc -l)"
  done
done
