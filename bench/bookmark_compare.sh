#!/usr/bin/env bash
# Times the bookmark list's Load + Sort of a 200 000-path ".bxp" list against a
# shell pipeline doing the same work: `sort -u -f` plus a `test -e` pass.
# Prints both medians and the ratio (lumora / shell); exit status 1 when the
# ratio is above LIMIT (1.5) or Load + Sort takes a second or more.
#
#   bench/bookmark_compare.sh
#   REPS=9 BUILD=build-release bench/bookmark_compare.sh
set -euo pipefail
cd "$(dirname "$0")/.."

REPS=${REPS:-5}
BUILD=${BUILD:-build-release}
LIMIT=${LIMIT:-1.5}
export BENCH_DIR=${BENCH_DIR:-/tmp/lumora-bench}
LIST=$BENCH_DIR/bookmarks/list200k.bxp

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF -DLUMORA_BENCH=ON >/dev/null
cmake --build "$BUILD" --target bookmark_bench >/dev/null

# The benchmark makes the list and its files on its first run.
ours_ms=$("$BUILD/bench/bookmark_bench" --benchmark_filter=BM_LoadThenSortCommands \
  --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {printf "%d", $3 + 0.5}')

shell_pass() { tr -d '\r' <"$LIST" | sort -u -f | while IFS= read -r p; do if [ -e "$p" ]; then echo "$p"; fi; done >/dev/null; }
times=()
for _ in $(seq "$REPS"); do
  start=$(date +%s%N)
  shell_pass
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
done
shell_ms=$(printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')

ratio=$(awk -v a="$ours_ms" -v b="$shell_ms" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}')
printf '%-40s %8s ms\n' "Load + Sort, 200000 paths (lumora)" "$ours_ms" "sort -u -f + test -e (shell)" "$shell_ms"
echo "ratio: $ratio (limit $LIMIT)"
awk -v r="$ratio" -v l="$LIMIT" -v ms="$ours_ms" 'BEGIN {exit !(r > l || ms >= 1000)}' && exit 1
exit 0
