#!/usr/bin/env bash
# Peak memory (resident set, /usr/bin/time) of lumora-cli on a 4000×3000
# 24-bit picture, as a multiple of the raw picture (width × height × 3):
#   - rotate by 33, -33, 45, 150 and 300 degrees (free rotation)
#   - convert BMP → deflate TIFF and deflate TIFF → JPEG
#
#   bench/memory.sh
#
# Exit status 1 when a rotation peaks above ROTATE_LIMIT (2.5) × the raw
# picture or a conversion above CONVERT_LIMIT (1.3) × it.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench}
ROTATE_LIMIT=${ROTATE_LIMIT:-2.5}
CONVERT_LIMIT=${CONVERT_LIMIT:-1.3}

scripts/deps
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli >/dev/null
CLI=$(pwd)/$BUILD/apps/lumora-cli/lumora-cli

mkdir -p "$WORK/out"
make_photo "$WORK/photo.bmp"
[ -s "$WORK/photo-zip.tif" ] || "$CLI" convert "$WORK/photo.bmp" "$WORK/photo-zip.tif" --compression deflate
RAW_KB=$((4000 * 3000 * 3 / 1024))

status=0
peak() { # limit name command...: prints the peak as a multiple of the raw picture
  local limit=$1 name=$2
  shift 2
  rm -f "${@: -1}"
  /usr/bin/time -f %M -o "$WORK/peak.txt" "$@" >/dev/null
  local kb times
  kb=$(tail -1 "$WORK/peak.txt")
  times=$(ratio "$kb" "$RAW_KB")
  local verdict=ok
  if above "$times" "$limit"; then
    verdict="OVER LIMIT"
    status=1
  fi
  printf '%-34s %7d KB  %5s x raw (limit %s) %s\n' "$name" "$kb" "$times" "$limit" "$verdict"
}
for angle in 33 -33 45 150 300; do
  peak "$ROTATE_LIMIT" "rotate $angle" "$CLI" rotate "$angle" "$WORK/photo.bmp" "$WORK/out/rotated.bmp"
done
peak "$CONVERT_LIMIT" "BMP → deflate TIFF" "$CLI" convert "$WORK/photo.bmp" "$WORK/out/memory.tif" --compression deflate
peak "$CONVERT_LIMIT" "deflate TIFF → JPEG" "$CLI" convert "$WORK/photo-zip.tif" "$WORK/out/memory.jpg"
exit $status
