#!/usr/bin/env bash
# Runs the limit programs (see README.md) and this benchmark in one session, alternating their
# timed repetitions so that both see the same machine load, then counts instructions of both.
# Every output goes to OUT (default: a new folder under the system's temporary directory).
#
#   bench/compare-limits.sh LIMITS_SOURCE_DIR [BENCH_BINARY] [OUT]
#
# LIMITS_SOURCE_DIR holds run-limits.sh. Run from the project root (the shipped assets are read
# from the source tree). Takes about 15 minutes.
set -euo pipefail

limits=${1:?usage: compare-limits.sh LIMITS_SOURCE_DIR [BENCH_BINARY] [OUT]}
bench=${2:-build/bench/glslpad_bench}
out=${3:-$(mktemp -d)}
reps=${REPS:-3}
limitsBuild=${LIMITS_BUILD:-$out/limits-build}
mkdir -p "$out"
export LIBGL_ALWAYS_SOFTWARE=1
screen="-screen 0 1600x1200x24"

for r in $(seq "$reps"); do
    echo "# repetition $r of $reps" >&2
    LIMITS_BUILD=$limitsBuild REPS=1 CALLGRIND=0 bash "$limits/run-limits.sh" >"$out/limits.$r.txt"
    xvfb-run -a -s "$screen" "$bench" --startup-compare="$limitsBuild/limit_startup" >"$out/bench.$r.txt"
done
echo "# instruction counts" >&2
LIMITS_BUILD=$limitsBuild REPS=0 CALLGRIND=1 bash "$limits/run-limits.sh" >"$out/limits.count.txt" &
xvfb-run -a -s "$screen" "$bench" --count --count-out="$out/callgrind" >"$out/bench.count.txt"
wait
echo "$out"
