#!/usr/bin/env bash
# Convergence of B5 and B6 with the shot count: runs quorbel for a ladder of
# shot counts with one seed, writes docs/convergence.dat and draws
# docs/convergence.png (value and printed error bar against the shot count,
# the published value, and the error band that shrinks as 1/sqrt(shots)).
#
# Needs gnuplot and a built quorbel (build/release/quorbel by default):
#   cmake --preset release && cmake --build --preset release
#   docs/convergence.sh
# Environment:
#   QUORBEL  the binary to run      [build/release/quorbel]
#   SEED     the random seed        [1]
#   SHOTS    the ladder of shots    [1e5 to 3e9 in half decades]
#   REDRAW   1 redraws the plot from docs/convergence.dat without running
# With one seed the runs are nested: a longer run's first shots are those of
# the shorter ones, so the points follow one estimate as its shots accumulate.
set -euo pipefail

docs=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$docs")
quorbel=${QUORBEL:-$repo/build/release/quorbel}
seed=${SEED:-1}
shots=${SHOTS:-"100000 300000 1000000 3000000 10000000 30000000 100000000 300000000 1000000000 3000000000"}

if ! command -v gnuplot >/dev/null 2>&1; then
    echo "convergence.sh: gnuplot not found; install it with: apt-get install gnuplot-nox" >&2
    exit 1
fi

# Published values in units of b2^(n-1) (Zhang & Pettitt 2014).
ref5=0.11025161
ref6=0.03888188

dat=$docs/convergence.dat
png=$docs/convergence.png

# The runs, one result line each, into the data file: two blocks (order 5,
# then order 6) of "order shots value error seconds".
run_ladder() {
    if [[ ! -x $quorbel ]]; then
        echo "convergence.sh: no quorbel binary at $quorbel; build it with" \
            "'cmake --preset release && cmake --build --preset release', or set QUORBEL" >&2
        exit 1
    fi
    local n N line t0 t1 value error seconds
    tmp=$(mktemp)
    trap 'rm -f "$tmp"' EXIT
    {
        echo "# quorbel -c -s $seed -N shots n: B_n/b2^(n-1) and its printed error"
        echo "# references: B5 $ref5, B6 $ref6 (Zhang & Pettitt 2014)"
        echo "# order shots value error seconds"
    } >"$tmp"
    for n in 5 6; do
        if [[ $n == 6 ]]; then printf '\n\n' >>"$tmp"; fi
        for N in $shots; do
            t0=$(date +%s.%N)
            line=$("$quorbel" -c -s "$seed" -N "$N" "$n")
            t1=$(date +%s.%N)
            # The result line ends "= (value +- error)(b2)^k".
            if [[ ! $line =~ \(([-0-9.]+)\ \+-\ ([0-9.]+)\)\(b2\)\^([0-9]+) ]]; then
                echo "convergence.sh: cannot read the result line: $line" >&2
                exit 1
            fi
            value=${BASH_REMATCH[1]}
            error=${BASH_REMATCH[2]}
            seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
            printf '%d %s %s %s %s\n' "$n" "$N" "$value" "$error" "$seconds" >>"$tmp"
            printf 'B%d  %11s shots  %s +- %s  (%s s)\n' "$n" "$N" "$value" "$error" "$seconds"
        done
    done
    chmod 644 "$tmp"
    mv "$tmp" "$dat"
    trap - EXIT
}

if [[ ${REDRAW:-0} == 1 ]]; then
    # Seed and ladder as the data file has them.
    seed=$(sed -n 's/^# quorbel -c -s \([-0-9]*\) .*/\1/p' "$dat")
    shots=$(awk '$1 == 5 { printf "%s ", $2 }' "$dat")
else
    run_ladder
fi

# The band: the reference plus or minus the longest run's error bar carried
# to the other shot counts as 1/sqrt(shots).
spread() {
    awk -v n="$1" '$1 == n { c = $4 * sqrt($2) } END { printf "%.6g", c }' "$dat"
}
spread5=$(spread 5)
spread6=$(spread 6)
xrange=$(echo "$shots" | awk '{ printf "%g:%g", $1 / 2, $NF * 2 }')

gnuplot <<GNUPLOT
set terminal pngcairo size 1000,860 font "sans,11"
set output "$png"
set multiplot layout 2,1 title "Convergence of B_5 and B_6: quorbel -c -s $seed -N shots n" font "sans,14"
set logscale x
set format x "10^{%L}"
set xrange [$xrange]
set samples 400
set xlabel "shots"
set grid xtics ytics mxtics
set key top right box opaque samplen 2
set style fill transparent solid 0.18 noborder

band = "error bar of the longest run, as 1/sqrt(shots)"
runs = "quorbel, printed error bar"

set title "Order 5: reference $ref5 (Zhang & Pettitt 2014)" noenhanced
set ylabel "B_5 / b_2^4"
set yrange [$ref5 - 0.03 : $ref5 + 0.03]
plot "+" using 1:($ref5 - $spread5 / sqrt(\$1)):($ref5 + $spread5 / sqrt(\$1)) \
         with filledcurves lc rgb "#0050a0" title band noenhanced, \
     $ref5 with lines lw 2 dt 2 lc rgb "#c00000" title "reference" noenhanced, \
     "$dat" index 0 using 2:3:4 with yerrorbars pt 7 ps 1.0 lw 1.5 lc rgb "#0050a0" \
         title runs noenhanced

set title "Order 6: reference $ref6 (Zhang & Pettitt 2014)" noenhanced
set ylabel "B_6 / b_2^5"
set yrange [$ref6 - 0.08 : $ref6 + 0.08]
plot "+" using 1:($ref6 - $spread6 / sqrt(\$1)):($ref6 + $spread6 / sqrt(\$1)) \
         with filledcurves lc rgb "#0050a0" title band noenhanced, \
     $ref6 with lines lw 2 dt 2 lc rgb "#c00000" title "reference" noenhanced, \
     "$dat" index 1 using 2:3:4 with yerrorbars pt 7 ps 1.0 lw 1.5 lc rgb "#0050a0" \
         title runs noenhanced

unset multiplot
GNUPLOT
echo "wrote $dat and $png"
