#!/usr/bin/env bash
# The explorer's re-visit of a folder of 10 000 photos whose thumbnails are
# all in the cache: the time from asking for the folder to the first screen
# of thumbnails painted, in Lumora under Xvfb (1280x1024, 24 bits), measured
# by the explorer probe (LUMORA_EXPLORER_PROBE, see apps/Lumora/ExplorerProbe.h).
#
#   bench/explorer_revisit.sh            # 5 runs
#   REPS=9 COUNT=20000 bench/explorer_revisit.sh
#
# The folder holds COUNT names linked to one small JPEG (each name is a file
# of its own to the explorer and gets its own cache picture); the cache is
# filled first with `lumora-cli thumbs`. Exit status 1 when the median is
# above LIMIT seconds (0.5).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-5}
COUNT=${COUNT:-10000}
BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench-revisit}
LIMIT=${LIMIT:-0.5}

scripts/deps
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli Lumora >/dev/null
CLI=$(pwd)/$BUILD/apps/lumora-cli/lumora-cli
APP=$(pwd)/$BUILD/apps/Lumora/Lumora

PHOTOS=$WORK/photos-$COUNT
mkdir -p "$WORK" "$PHOTOS"
if [ ! -s "$WORK/small.jpg" ]; then
  /usr/bin/convert -seed 7 -size 640x480 plasma:fractal -quality 85 "$WORK/.tmp-small.jpg"
  mv "$WORK/.tmp-small.jpg" "$WORK/small.jpg"
fi
if [ ! -f "$PHOTOS/.complete" ]; then
  echo "making $COUNT photos in $PHOTOS"
  rm -rf "$PHOTOS" && mkdir -p "$PHOTOS"
  for i in $(seq -w 1 "$COUNT"); do ln "$WORK/small.jpg" "$PHOTOS/IMG_$i.jpg"; done
  # Older than the listing's two seconds for files still being written.
  touch -d '2 days ago' "$PHOTOS"/*.jpg 2>/dev/null || find "$PHOTOS" -name '*.jpg' -exec touch -d '2 days ago' {} +
  touch "$PHOTOS/.complete"
fi

# One user: settings, application folder (with the cache) and home of its own.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config LUMORA_HOME=$WORK/app
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$LUMORA_HOME"
echo "filling the cache"
"$CLI" thumbs "$PHOTOS" --jobs 2 | tail -1

rm -f "$WORK/times"
for rep in $(seq "$REPS"); do
  rm -f "$WORK/probe.txt"
  LUMORA_EXPLORER_PROBE=$WORK/probe.txt LUMORA_EXPLORER_PROBE_FOLDER=$PHOTOS \
    timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$APP" >/dev/null 2>&1 || true
  if ! grep -q revisit_seconds "$WORK/probe.txt" 2>/dev/null; then
    echo "run $rep: no complete screen of thumbnails ($(cat "$WORK/probe.txt" 2>/dev/null))"
    exit 1
  fi
  s=$(sed -n 's/^revisit_seconds=//p' "$WORK/probe.txt")
  echo "run $rep: $s s ($(grep -E 'visible|listed' "$WORK/probe.txt" | tr '\n' ' '))"
  awk -v s="$s" 'BEGIN {printf "%d\n", s * 1000}' >>"$WORK/times"
done
ms=$(median "$WORK/times")
printf 're-visit of %d cached photos, median of %d: first screen of thumbnails in %d ms (limit %s s)\n' \
  "$COUNT" "$REPS" "$ms" "$LIMIT"
if above "$ms" "$(awk -v l="$LIMIT" 'BEGIN {print l * 1000}')"; then
  echo "FAIL: slower than $LIMIT s"
  exit 1
fi
