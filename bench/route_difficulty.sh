#!/usr/bin/env bash
# Which path should an order and dimension up to 16 take: the 32-bit path
# (trees, chains and rings, Wheatley's recursion) against the wide path
# (a tenth of trees and rings drawn point by point, exact sums) at the same
# points. For each (d, n) and each path, eight seeds on one thread each (run
# side by side); the difficulty (scatter / |B|) * sqrt(mean CPU seconds) from
# the scatter of the seeds, against the runs' own mean and against the
# published value, and z, the distance of the mean of the seeds from the
# published value in combined standard errors (the scatter over sqrt(8) and
# the table's error). A point may leave the 32-bit path only where the wide
# path's difficulty is lower and |z| < 3.
#
# The wide path is reached below 17 points and 17 dimensions only by a build
# whose routing sends every order from three points there: without a second
# binary, the script makes one from this tree (git archive of HEAD, the
# routing rule rewritten, the "program" preset, -j4) in a temporary folder.
#
#   bench/route_difficulty.sh [BINARY [WIDE_BINARY]] [D:N:CONFIGS_32:CONFIGS_WIDE ...]
#
# (an empty WIDE_BINARY, "", also builds one).
#
# The default counts give about four CPU seconds a run on this machine.
set -euo pipefail
binary="${1:-build/release/quorbel}"
shift $(($# < 1 ? $# : 1))
wide=""
if [[ $# -gt 0 && "$1" != *:* ]]; then
  wide="$1"
  shift
fi
points="${*:-6:8:9660000:91000 6:10:3368000:68000 6:12:1000000:49000 6:14:4530000:33000
6:16:1939000:13000 8:8:7641000:90000 8:10:11377000:66000 8:12:7111000:52000
8:14:5885000:43000 8:16:4785000:32000 10:8:20686000:86000 10:10:10448000:67000
10:12:6243000:56000 10:14:5069000:43000 10:16:4196000:36000 12:8:18962000:80000
12:10:10039000:62000 12:12:5818000:51000 12:14:4612000:45000 12:16:3555000:41000
14:8:16925000:84000 14:10:8827000:64000 14:12:4970000:55000 14:14:4000000:45000
14:16:3282000:41000 16:8:14222000:81000 16:10:8258000:64000 16:12:4612000:52000
16:14:3657000:45000 16:16:3121000:41000}"
seeds=8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ -z "$wide" ]]; then
  root=$(git rev-parse --show-toplevel)
  mkdir "$work/src"
  git -C "$root" archive HEAD | tar -x -C "$work/src"
  sed -i 's/return order > max_order || dimension > max_dimension;/return order > 2 || dimension > max_dimension;/' \
    "$work/src/src/mayer/method.hpp"
  grep -q 'return order > 2 || dimension' "$work/src/src/mayer/method.hpp" ||
    { echo "the routing rule was not found" >&2; exit 1; }
  (cd "$work/src" && cmake --preset program >/dev/null &&
    cmake --build --preset program -j4 --target quorbel >/dev/null)
  wide="$work/src/build/program/quorbel"
fi

# B_n/b2^(n-1), Zhang & Pettitt, Mol. Phys. 112, 1427 (2014): d n value error.
published() {
  awk -v d="$1" -v n="$2" '$1 == d && $2 == n {print $3, $4; found = 1}
    END {if (!found) print "nan nan"}' <<'EOF'
6 8 -0.00089254 2.7e-07
6 10 -0.0005294 1e-06
6 12 -0.0003766 4.3e-06
6 14 -0.000297 1.7e-05
6 16 -0.00026 7e-05
8 8 -0.00286716 1.1e-07
8 10 -0.00251041 3.8e-07
8 12 -0.0026592 1e-06
8 14 -0.0031924 2.1e-06
10 8 -0.0030928 3.4e-07
10 10 -0.0030029 3.2e-06
10 12 -0.003598 1e-05
10 14 -0.004941 1.4e-05
10 16 -0.00745 2.8e-05
12 8 -0.0021126 1.4e-07
12 10 -0.0020011 8e-07
12 12 -0.0023774 2.5e-06
12 14 -0.0032855 3.6e-06
12 16 -0.005052 6e-06
14 8 -0.0011264 4.9e-08
14 10 -0.000969 5e-07
14 12 -0.0010658 7e-07
14 14 -0.0013876 1e-06
14 16 -0.0020426 1.5e-06
16 8 -0.00051577 1.8e-08
16 10 -0.00038499 3.3e-07
16 12 -0.00037657 3.9e-07
16 14 -0.00044527 4.5e-07
16 16 -0.000604 8e-07
EOF
}

# One path at one point: mean, scatter, mean CPU s, difficulty against the
# mean and against the published value, z.
measure() {  # binary d n configurations published error
  local s
  for ((s = 1; s <= seeds; ++s)); do
    (/usr/bin/time -f "cpu %U %S" "$1" -m tree -j 1 -s "$s" -N "$4" -d "$2" -J - -c "$3" \
      >"$work/$s.json" 2>"$work/$s.time") &
  done
  wait
  for ((s = 1; s <= seeds; ++s)); do
    python3 -c 'import json, sys
print(json.load(open(sys.argv[1]))["result"]["value"]["b2"])' "$work/$s.json"
    awk '/^cpu/ {print $2 + $3}' "$work/$s.time"
  done | paste - - | awk -v p="$5" -v pe="$6" '
      {x[NR] = $1; m += $1; t += $2}
      END {m /= NR; for (i = 1; i <= NR; ++i) s += (x[i] - m) ^ 2; s = sqrt(s / (NR - 1));
           t /= NR; a = m < 0 ? -m : m; b = p < 0 ? -p : p;
           own = a > 0 ? s / a * sqrt(t) : "inf";
           c = sqrt(s * s / NR + pe * pe);
           z = p == "nan" ? "nan" : c > 0 ? (m - p) / c : "inf";
           printf "%12.5g %10.3g %6.2f %10.3g %10.3g %8.3g\n", m, s, t, own,
                  p == "nan" ? "nan" : s / b * sqrt(t), z}'
}

printf '%-4s %-4s %-6s %9s %12s %10s %6s %10s %10s %8s\n' d n path configs mean scatter "CPU s" \
  "diff/mean" "diff/pub" z
for point in $points; do
  IFS=: read -r d n old_count wide_count <<<"$point"
  read -r p pe < <(published "$d" "$n")
  printf '%-4s %-4s %-6s %9s %s\n' "$d" "$n" 32-bit "$old_count" \
    "$(measure "$binary" "$d" "$n" "$old_count" "$p" "$pe")"
  printf '%-4s %-4s %-6s %9s %s\n' "$d" "$n" wide "$wide_count" \
    "$(measure "$wide" "$d" "$n" "$wide_count" "$p" "$pe")"
done
