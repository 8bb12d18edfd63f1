#!/usr/bin/env bash
# Whole-process speed of `terravex transform` against PROJ's cs2cs on the same
# points and the same PROJ strings (from the fixture's "epsg" file):
# one million points, EPSG:4326 (latitude first) to EPSG:25832, 3 decimals.
# Prints both times and the ratio terravex / cs2cs (goal: at most 1.0).
#
#   bench/cli_vs_cs2cs.sh                 builds build-release/ if needed
#   BUILD_DIR=build POINTS=200000 bench/cli_vs_cs2cs.sh
#
# Uses hyperfine when present (TERRAVEX_SETUP_EXTRA=hyperfine scripts/setup.sh
# installs it), otherwise the best of three runs timed with date.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-release}
points=${POINTS:-1000000}
proj_dir=tests/data/proj
tool="$build_dir/tools/terravex"

if [ ! -x "$tool" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build_dir" --target terravex_tool -j "${JOBS:-4}" >/dev/null
fi
command -v cs2cs >/dev/null || { echo "cs2cs not found (package proj-bin)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Reproducible points over Germany, latitude first.
awk -v n="$points" 'BEGIN { srand(1); for (i = 0; i < n; i++)
    printf "%.9f %.9f\n", 47 + 8 * rand(), 5 + 10 * rand() }' >"$work/points.txt"

definition() { sed -n "s/^<$1> \(.*\) <>\$/\1/p" "$proj_dir/epsg"; }
source_definition=$(definition 4326)
target_definition=$(definition 25832)

ours="$tool transform --proj-dir $proj_dir EPSG:4326 EPSG:25832"
# -r: input latitude first, as EPSG:4326 has it; UTM output is easting first.
theirs="cs2cs -r -f %.3f $source_definition +to $target_definition"

# Both must give the same numbers before their times mean anything.
head -n 1000 "$work/points.txt" >"$work/sample.txt"
$ours <"$work/sample.txt" >"$work/ours.txt"
$theirs <"$work/sample.txt" | awk '{ print $1, $2 }' >"$work/theirs.txt"
if ! cmp -s "$work/ours.txt" "$work/theirs.txt"; then
    echo "terravex and cs2cs disagree:" >&2
    diff "$work/ours.txt" "$work/theirs.txt" | head >&2
    exit 1
fi

if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "${RUNS:-5}" --style basic --export-csv "$work/times.csv" \
        -n terravex "$ours <$work/points.txt >/dev/null" \
        -n cs2cs "$theirs <$work/points.txt >/dev/null" >&2
    # Columns: command,mean,stddev,median,user,system,min,max
    ours_time=$(awk -F, '$1 == "terravex" { print $4 }' "$work/times.csv")
    theirs_time=$(awk -F, '$1 == "cs2cs" { print $4 }' "$work/times.csv")
else
    best() {
        local best_time=""
        for _ in 1 2 3; do
            local start end
            start=$(date +%s.%N)
            eval "$1" <"$work/points.txt" >/dev/null
            end=$(date +%s.%N)
            best_time=$(awk -v a="$start" -v b="$end" -v best="$best_time" \
                'BEGIN { t = b - a; if (best == "" || t < best) best = t; print best }')
        done
        echo "$best_time"
    }
    ours_time=$(best "$ours")
    theirs_time=$(best "$theirs")
fi

awk -v n="$points" -v a="$ours_time" -v b="$theirs_time" 'BEGIN {
    printf "points: %d, EPSG:4326 -> EPSG:25832\n", n
    printf "terravex transform: %.3f s (%.0f ns/point)\n", a, a * 1e9 / n
    printf "cs2cs:              %.3f s (%.0f ns/point)\n", b, b * 1e9 / n
    printf "ratio terravex/cs2cs: %.2f (goal <= 1.0: %s)\n", a / b, a <= b ? "met" : "missed"
}'
