#!/usr/bin/env bash
# Measures the benchmark and the limit programs in one session and writes the results tables of
# bench/README.md, between its two "bench-figures" marker lines, in place of what was there.
#
#   bench/bench-figures.sh BUILD_DIR LIMITS_SOURCE_DIR README
#
# BUILD_DIR holds bench/glslpad_bench and bench/glslpad_floor, built; LIMITS_SOURCE_DIR holds the
# limit programs' run-limits.sh. Run on an X display (`make bench-figures` runs it under
# scripts/with-x). First every count at once (counts do not depend on load): glslpad with the
# shipped pair and with the floor's pair, the start-up on 1000 pairs and 1000 textures, and the
# limit programs; then the timed figures, the limit programs', glslpad's and its model loading's
# (glslpad_model_bench) one after the other.
# The figures of the session stay in BENCH_FIGURES_OUT when it is set.
set -euo pipefail

build=${1:?usage: bench-figures.sh BUILD_DIR LIMITS_SOURCE_DIR README}
limits=${2:?usage: bench-figures.sh BUILD_DIR LIMITS_SOURCE_DIR README}
readme=${3:?usage: bench-figures.sh BUILD_DIR LIMITS_SOURCE_DIR README}
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$(cd "$build" && pwd)/bench/glslpad_bench
floor=$(cd "$build" && pwd)/bench/glslpad_floor
begin='<!-- bench-figures: begin -->'
end='<!-- bench-figures: end -->'

for file in "$bench" "$floor" "$(dirname "$bench")/glslpad_model_bench" "$limits/run-limits.sh"; do
    [ -e "$file" ] || { echo "bench-figures: $file is missing" >&2; exit 1; }
done
grep -qxF "$begin" "$readme" && grep -qxF "$end" "$readme" ||
    { echo "bench-figures: $readme has no marker lines $begin and $end" >&2; exit 1; }

if [ -n "${BENCH_FIGURES_OUT:-}" ]; then
    out=$BENCH_FIGURES_OUT
    mkdir -p "$out"
else
    out=$(mktemp -d "${TMPDIR:-/tmp}/glslpad-bench-figures.XXXXXX")
    trap 'rm -rf "$out"' EXIT
fi
export LIBGL_ALWAYS_SOFTWARE=1
started=$(date +%s)
say() { echo "bench-figures: $* ($(( $(date +%s) - started )) s)" >&2; }

# Waits for every job started in the background; fails if one did, naming its output.
wait_all() {
    local failed=0 pid
    for pid in "$@"; do
        wait "$pid" || failed=1
    done
    return "$failed"
}

# The limit programs start X servers of their own (xvfb-run -a), which can pick a display another
# program is taking at the same moment and fail to start: a failed run is run again.
run_limits() {
    local output=$1 log=$2 attempt
    shift 2
    : > "$log"
    for attempt in 1 2 3; do
        echo "# attempt $attempt" >> "$log"
        if env LIMITS_BUILD="$out/limits-build" "$@" bash "$limits/run-limits.sh" > "$output" 2>> "$log"; then
            return 0
        fi
        echo "bench-figures: run-limits.sh failed (attempt $attempt): $(tail -n 1 "$log")" >&2
        sleep 2
    done
    return 1
}

# A count of glslpad that fails (a child that could not reach the display) is made once again. The
# tables show the ratios; a ratio above its limit is the test command's to fail, not this one's.
count_ours() {
    local output=$1
    shift
    "$bench" "$@" > "$output" 2> "$output.log" || "$bench" "$@" > "$output" 2> "$output.log"
}

# ---- counts, all at once
say "counting (glslpad with both pairs, 1000 + 1000 assets, the limit programs)"
bash "$source/bench/make-assets.sh" 1000 "$out/assets-1000" > /dev/null
ours_pieces=startup,frame.cube,frame.sphere,frame.teapot,validate,texture_pick,idle,idle.uniforms0,idle.uniforms16,external_write,f5
count_ours "$out/count.shipped" --assets="$source" --count --no-limits & a=$!
count_ours "$out/count.floorpair" --assets="$source" --count --no-limits --pair=floor --only="$ours_pieces" & b=$!
count_ours "$out/count.1000" --assets="$out/assets-1000" --count --no-limits --only=startup & c=$!
run_limits "$out/limits.count" "$out/limits.count.log" REPS=0 CALLGRIND=1 & d=$!
if ! wait_all $a $b $c $d; then
    tail -n 20 "$out"/*.log >&2
    echo "bench-figures: a count failed; its output is in $out" >&2
    trap - EXIT
    exit 1
fi

# ---- timed figures, one program at a time
say "timing the limit programs"
run_limits "$out/limits.timed" "$out/limits.timed.log" REPS=1 CALLGRIND=0 ||
    { echo "bench-figures: the limit programs could not be timed; see $out" >&2; trap - EXIT; exit 1; }
say "timing glslpad"
"$bench" --assets="$source" --startup-compare="$out/limits-build/limit_startup" > "$out/bench.timed" 2> "$out/bench.timed.log"
say "timing model loading"
"$(dirname "$bench")/glslpad_model_bench" > "$out/models.timed" 2> "$out/models.timed.log"

# ---- the conditions
commit=$(git -C "$source" rev-parse --short HEAD 2> /dev/null || echo unknown)
if [ -n "$(git -C "$source" status --porcelain --untracked-files=no -- . ":(exclude)bench/README.md" 2> /dev/null)" ]; then
    commit="$commit with uncommitted changes"
fi
"$floor" --versions > "$out/versions" 2> /dev/null
gl_version=$(sed -n 's/^gl_version //p' "$out/versions")
gl_renderer=$(sed -n 's/^gl_renderer //p' "$out/versions")
qt_version=$(sed -n 's/^qt_version //p' "$out/versions")
mesa=$(echo "$gl_version" | sed -n 's/.*\(Mesa [^ ]*\).*/\1/p')
conditions="Measured on commit $commit, $(date -u +%Y-%m-%d), by \`make bench-figures\`: $(nproc) cores, ${mesa:-$gl_version} on $gl_renderer, Qt $qt_version, $(valgrind --version)."

# ---- the tables
awk -v conditions="$conditions" -v out="$out" -f "$source/bench/figures-tables.awk" > "$out/tables.md"

# ---- into the README, between the markers
awk -v begin="$begin" -v end="$end" -v tables="$out/tables.md" '
    $0 == begin { print; while ((getline line < tables) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping { print }
' "$readme" > "$out/README.md"
cat "$out/README.md" > "$readme"
say "wrote the tables of $readme"
