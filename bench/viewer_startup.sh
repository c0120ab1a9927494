#!/usr/bin/env bash
# The viewer window's speed and memory under Xvfb at 1280x800:
#
#  1. start-up to the first painted 4000x3000 picture (12 megapixels), fitted
#     to the window, as JPEG, PNG, TIFF (deflate) and BMP, against feh showing
#     the same file scaled down to its window. Lumora starts as a user starts
#     it: a JPEG brings the explorer on its folder once the picture is
#     painted, the other formats show the viewer alone. Both programs quit
#     right after showing it (Lumora through its start-up probe once its
#     windows are painted, ending as its Exit command does;
#     feh after a 10 ms slide delay on its only slide), and both are timed
#     from launch to exit, interleaved, REPS times; the medians of time and
#     peak memory (resident set, /usr/bin/time) and their ratios are printed,
#     with Lumora's own times to the painted picture and to the painted
#     explorer when it shows.
#  2. stepping with the Next command (PgDn) through a list of 30 such JPEGs:
#     the time from the command to the painted next picture, median over the
#     steps.
#
#   bench/viewer_startup.sh            # 7 start-ups each
#   REPS=11 bench/viewer_startup.sh
#
# Pictures are made once with ImageMagick and kept in BENCH_DIR (default
# /tmp/lumora-bench-viewer). Lumora is built in Release in BUILD (default
# build-release). Exit status 1 when a start-up time ratio is above
# STARTUP_LIMIT (1.0), a peak memory ratio above MEMORY_LIMIT (1.2) or the
# median step above STEP_LIMIT (0.25 s).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-7}
BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench-viewer}
STARTUP_LIMIT=${STARTUP_LIMIT:-1.0}
MEMORY_LIMIT=${MEMORY_LIMIT:-1.2}
STEP_LIMIT=${STEP_LIMIT:-0.25}
IM=/usr/bin/convert

if [ -z "${LUMORA_BENCH_UNDER_XVFB:-}" ]; then
  scripts/deps
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target Lumora >/dev/null
  make_slides "$WORK" 30
  # The same picture as the first JPEG in the other formats the viewer reads at full size.
  for format in png tif bmp; do
    if [ ! -s "$WORK/photo.$format" ]; then
      case $format in
      tif) options=(-compress zip) ;;
      bmp) options=(-type TrueColor) ;;
      *) options=() ;;
      esac
      "$IM" "$WORK/pictures/p01.jpg" "${options[@]}" "$WORK/.tmp.$format"
      mv "$WORK/.tmp.$format" "$WORK/photo.$format"
    fi
  done
  export LUMORA_BENCH_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

LUMORA=$(pwd)/$BUILD/apps/Lumora/Lumora
PHOTO=$WORK/pictures/p01.jpg
SANDBOX=$(mktemp -d)
trap 'rm -rf "$SANDBOX"' EXIT
# A first start with no settings: fit to window and the other defaults.
export XDG_CONFIG_HOME=$SANDBOX/config LUMORA_HOME=$SANDBOX/home XDG_RUNTIME_DIR=$SANDBOX/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

PICTURES=("$PHOTO" "$WORK/photo.png" "$WORK/photo.tif" "$WORK/photo.bmp")
for picture in "${PICTURES[@]}"; do
  : >"$SANDBOX/$(basename "$picture").lumora" && : >"$SANDBOX/$(basename "$picture").feh"
  : >"$SANDBOX/$(basename "$picture").shown"
done
# timed_run KEY COMMAND...: appends "seconds peak-KB" of one run to KEY's file.
timed_run() {
  local key=$1
  shift
  local t0 t1
  t0=$(now)
  /usr/bin/time -f %M -o "$SANDBOX/rss" "$@" >/dev/null 2>&1
  t1=$(now)
  echo "$(echo "$t1 - $t0" | bc -l) $(tail -1 "$SANDBOX/rss")" >>"$SANDBOX/$key"
}
for _ in $(seq "$REPS"); do
  for picture in "${PICTURES[@]}"; do
    name=$(basename "$picture")
    rm -rf "$XDG_CONFIG_HOME" "$SANDBOX/probe"
    timed_run "$name.lumora" env LUMORA_STARTUP_PROBE="$SANDBOX/probe" "$LUMORA" "$picture"
    grep -q '^painted_at=' "$SANDBOX/probe" || { echo "Lumora painted nothing of $name" >&2; exit 1; }
    sed -n 's/^startup_seconds=//p; s/^explorer_seconds=//p' "$SANDBOX/probe" | paste -sd' ' >>"$SANDBOX/$name.shown"
    timed_run "$name.feh" feh -D 0.01 --on-last-slide quit -g 1280x800 --scale-down "$picture"
  done
done

status=0
printf 'start-up to first paint, 4000x3000 fitted, median of %d:\n' "$REPS"
for picture in "${PICTURES[@]}"; do
  name=$(basename "$picture")
  lumora=$(cut -d' ' -f1 "$SANDBOX/$name.lumora" | median)
  feh=$(cut -d' ' -f1 "$SANDBOX/$name.feh" | median)
  lumora_kb=$(cut -d' ' -f2 "$SANDBOX/$name.lumora" | median)
  feh_kb=$(cut -d' ' -f2 "$SANDBOX/$name.feh" | median)
  ratio=$(echo "$lumora / $feh" | bc -l)
  memory=$(echo "$lumora_kb / $feh_kb" | bc -l)
  printf '  %-10s Lumora %.3f s %4d MiB   feh %.3f s %4d MiB   time ratio %.2f (limit %.2f)   memory ratio %.2f (limit %.2f)\n' \
    "$name" "$lumora" "$((${lumora_kb%.*} / 1024))" "$feh" "$((${feh_kb%.*} / 1024))" "$ratio" "$STARTUP_LIMIT" "$memory" "$MEMORY_LIMIT"
  explorer_at=$(cut -d' ' -f2 "$SANDBOX/$name.shown" | median)
  if [ "$(echo "$explorer_at < 0" | bc -l)" = 1 ]; then
    explorer_at="no explorer shown"
  else
    explorer_at=$(printf 'explorer painted after %.3f s' "$explorer_at")
  fi
  printf '  %-10s Lumora picture painted after %.3f s, %s\n' "" \
    "$(cut -d' ' -f1 "$SANDBOX/$name.shown" | median)" "$explorer_at"
  if [ "$(echo "$ratio > $STARTUP_LIMIT" | bc -l)" = 1 ]; then
    echo "  $name: start-up slower than $STARTUP_LIMIT x feh" >&2
    status=1
  fi
  if [ "$(echo "$memory > $MEMORY_LIMIT" | bc -l)" = 1 ]; then
    echo "  $name: peak memory above $MEMORY_LIMIT x feh's" >&2
    status=1
  fi
done

# Stepping: the list file is loaded as the bookmark list, then Next runs once per entry.
ls "$WORK"/pictures/p*.jpg >"$SANDBOX/list.bxp"
rm -rf "$XDG_CONFIG_HOME"
LUMORA_STARTUP_PROBE=$SANDBOX/steps LUMORA_STEP_PROBE=$SANDBOX/list.bxp "$LUMORA" "$PHOTO" >/dev/null 2>&1
steps=$(grep -c '^step_seconds=' "$SANDBOX/steps" || true)
[ "$steps" -ge 29 ] || { echo "Lumora stepped through $steps pictures only" >&2; exit 1; }
step=$(sed -n 's/^step_seconds=//p' "$SANDBOX/steps" | median)
slowest=$(sed -n 's/^step_seconds=//p' "$SANDBOX/steps" | sort -g | tail -1)
printf 'Next (PgDn) to the painted picture, %d steps: median %.3f s, slowest %.3f s (limit %.2f)\n' \
  "$steps" "$step" "$slowest" "$STEP_LIMIT"

if [ "$(echo "$step > $STEP_LIMIT" | bc -l)" = 1 ]; then
  echo "stepping slower than $STEP_LIMIT s per picture" >&2
  status=1
fi
exit $status
