#!/usr/bin/env bash
# The slideshow player's speed under Xvfb at 1920x1080, with 12-megapixel
# JPEG slides (4000x3000), through the player's probe (LUMORA_SHOW_PROBE):
#
#  1. from the end of a slide's wait to the first painted frame of the next
#     slide's transition (decode, fit and gamma included), over 16 slides;
#  2. painted frames per second while a transition runs (wipes, curtains,
#     tiles, blinds, implode and lines, at the "Normal" speed);
#  3. a script of 32 000 slides: from the start of the show to the first
#     frame of its first slide;
#  4. with KINDS=all, painted frames per second of every effect of the table
#     (codes 7 to 173; the blinds of two and four, whose transitions last 5
#     and 10 s, from the right and from the bottom only), and the slowest five;
#     KINDS="86 111" measures the effects of those codes.
#
#   bench/slideshow_show.sh
#   BUILD=build-rel bench/slideshow_show.sh
#   KINDS=all BUILD=build-rel bench/slideshow_show.sh   # adds about four minutes
#
# Pictures are shared with bench/viewer_startup.sh (BENCH_DIR, default
# /tmp/lumora-bench-viewer). Lumora is built in Release in BUILD (default
# build-release). Prints the medians and the worst values; exit status 1 when
# any slide's latency is above LATENCY_LIMIT (0.25 s), any transition's frame
# rate below FPS_LIMIT (50) or the 32 000-slide start above START_LIMIT
# (0.5 s).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench-viewer}
LATENCY_LIMIT=${LATENCY_LIMIT:-0.25}
FPS_LIMIT=${FPS_LIMIT:-50}
START_LIMIT=${START_LIMIT:-0.5}

if [ -z "${LUMORA_BENCH_UNDER_XVFB:-}" ]; then
  scripts/deps
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target Lumora >/dev/null
  make_slides "$WORK" 8
  export LUMORA_BENCH_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

LUMORA=$(pwd)/$BUILD/apps/Lumora/Lumora
SANDBOX=$(mktemp -d)
trap 'rm -rf "$SANDBOX"' EXIT
export XDG_CONFIG_HOME=$SANDBOX/config LUMORA_HOME=$SANDBOX/home XDG_RUNTIME_DIR=$SANDBOX/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# script FILE COUNT [WAIT EFFECT...]: COUNT slides over the eight pictures,
# each waiting WAIT seconds (default 1), the effects taken in turn (default a
# different transition family on each).
script() {
  local file=$1 count=$2 wait=${3:-1}
  local effects=(8 24 40 86 166 172 18 64)
  [ $# -gt 3 ] && effects=("${@:4}")
  {
    printf '[Header]\r\nVer=11\r\nRUN=1\r\nN=%d\r\n\r\n[Directory]\r\n0=%s/pictures/\r\n\r\n' \
      $((count + 1)) "$WORK"
    for k in $(seq 1 "$count"); do
      local i=$(((k - 1) % 8)) e=${effects[$(((k - 1) % ${#effects[@]}))]}
      printf '[%d]\r\nF=p0%d.jpg,0\r\nE=%X\r\nW=%d\r\nG=8C\r\n\r\n' "$k" $((i + 1)) "$e" "$wait"
    done
  } >"$file"
}

# probe FILE SLIDES: plays FILE full screen and writes the moments to $SANDBOX/probe.
probe() {
  rm -f "$SANDBOX/probe"
  LUMORA_SHOW_PROBE=$SANDBOX/probe LUMORA_SHOW_PROBE_SLIDES=$2 timeout 300 "$LUMORA" "$1" \
    >/dev/null 2>&1 || true
  [ -s "$SANDBOX/probe" ] || { echo "no probe written for $1"; exit 1; }
}

script "$SANDBOX/eight.ssq" 16
probe "$SANDBOX/eight.ssq" 17
# Latency: wait-end to the next frame drawn by a transition; frame rate: the
# frames of one transition over its time.
awk '
  $1 == "wait-end" { waiting = $2; next }
  $1 == "frame" {
    if (waiting >= 0) { printf "latency %.3f\n", ($2 - waiting) / 1000; waiting = -1 }
    if (first < 0) first = $2
    last = $2; n++
    next
  }
  $1 == "transition-end" {
    if (n > 1 && last > first) printf "fps %.1f\n", (n - 1) * 1000 / (last - first)
    n = 0; first = -1
  }
  BEGIN { waiting = -1; first = -1 }
' "$SANDBOX/probe" >"$SANDBOX/figures"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
latency=$(awk '$1 == "latency" { print $2 }' "$SANDBOX/figures" | median)
worst=$(awk '$1 == "latency" { print $2 }' "$SANDBOX/figures" | sort -g | tail -1)
fps=$(awk '$1 == "fps" { print $2 }' "$SANDBOX/figures" | median)
lowest=$(awk '$1 == "fps" { print $2 }' "$SANDBOX/figures" | sort -g | head -1)
echo "end of wait -> first transition frame: median ${latency} s, worst ${worst} s (limit ${LATENCY_LIMIT})"
echo "frames per second in transitions: median ${fps}, lowest ${lowest} (limit ${FPS_LIMIT})"

status=0
if [ -n "${KINDS:-}" ]; then
  # Blinds codes are 70 + 16 x size + 4 x style + direction; sizes 0 and 1
  # are the blinds of two and four.
  codes=()
  for c in $([ "$KINDS" = all ] && seq 7 173 || echo "$KINDS"); do
    if [ "$KINDS" = all ] && [ "$c" -ge 70 ] && [ "$c" -lt 102 ] && [ $(((c - 70) % 4)) -ne 0 ] && [ $(((c - 70) % 4)) -ne 2 ]; then
      continue
    fi
    codes+=("$c")
  done
  script "$SANDBOX/kinds.ssq" ${#codes[@]} 0 "${codes[@]}"
  probe "$SANDBOX/kinds.ssq" ${#codes[@]}
  awk '$1 == "frame" { if (first < 0) first = $2; last = $2; n++; next }
       $1 == "transition-end" { printf "%.1f\n", (n > 1 && last > first) ? (n - 1) * 1000 / (last - first) : 0; n = 0; first = -1 }
       BEGIN { first = -1 }' "$SANDBOX/probe" >"$SANDBOX/kinds"
  paste <(printf '%s\n' "${codes[@]}") "$SANDBOX/kinds" | sort -g -k2 >"$SANDBOX/kinds.sorted"
  kfps=$(cut -f2 "$SANDBOX/kinds.sorted" | median)
  klow=$(head -1 "$SANDBOX/kinds.sorted" | cut -f2)
  echo "every effect ($(wc -l <"$SANDBOX/kinds.sorted") of them): median ${kfps} frames per second, slowest five (code fps):" \
    $(head -5 "$SANDBOX/kinds.sorted" | tr '\t\n' '  ')
  [ -n "${KINDS_OUT:-}" ] && cp "$SANDBOX/kinds.sorted" "$KINDS_OUT"
  awk -v a="$klow" -v b="$FPS_LIMIT" 'BEGIN { exit !(a < b) }' && status=1
fi

script "$SANDBOX/large.ssq" 32000
probe "$SANDBOX/large.ssq" 1
start=$(awk '$1 == "start" { s = $2 } $1 == "frame" && !done { printf "%.3f", ($2 - s) / 1000; done = 1 }' \
  "$SANDBOX/probe")
echo "32000-slide script ($(du -k "$SANDBOX/large.ssq" | cut -f1) KB): start -> first frame ${start} s (limit ${START_LIMIT})"

awk -v a="$worst" -v b="$LATENCY_LIMIT" 'BEGIN { exit !(a > b) }' && status=1
awk -v a="$lowest" -v b="$FPS_LIMIT" 'BEGIN { exit !(a < b) }' && status=1
awk -v a="$start" -v b="$START_LIMIT" 'BEGIN { exit !(a > b) }' && status=1
exit $status
