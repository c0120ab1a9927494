#!/usr/bin/env bash
# Times PNG decoding and encoding of lumora-cli against vips and ImageMagick
# on a 4000×3000 photo-like 24-bit picture, in one run, interleaved, and
# prints medians, ratios (lumora / other) and the size of the written files.
#
#   bench/png.sh             # 7 repetitions each
#   REPS=11 bench/png.sh
#
# Limits (exit status 1 when broken): PNG → BMP at most DECODE_LIMIT (1.0) ×
# `vips copy in.png out.v`; BMP → PNG at the default level at most
# ENCODE_LIMIT (0.7) × ImageMagick's `convert in.bmp out.png`, with a file at
# most SIZE_LIMIT (1.05) × as large.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-7}
BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench}
DECODE_LIMIT=${DECODE_LIMIT:-1.0}
ENCODE_LIMIT=${ENCODE_LIMIT:-0.7}
SIZE_LIMIT=${SIZE_LIMIT:-1.05}
IM=/usr/bin/convert # the real ImageMagick, not a stand-in earlier in PATH

scripts/deps
command -v vips >/dev/null || apt-get install -y libvips-tools >/dev/null
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli >/dev/null
CLI=$(pwd)/$BUILD/apps/lumora-cli/lumora-cli

mkdir -p "$WORK/out" "$WORK/png-times"
rm -f "$WORK"/png-times/*
make_photo "$WORK/photo.bmp"
if [ ! -s "$WORK/photo.png" ]; then
  "$IM" "$WORK/photo.bmp" "$WORK/.tmp-photo.png"
  mv "$WORK/.tmp-photo.png" "$WORK/photo.png"
fi

run() { # key command...: one timed run, milliseconds appended to the key's file
  local key=$1
  shift
  # A new output file each time (the last argument): lumora-cli flushes a
  # replaced file to disk, the other programs do not.
  rm -f "${@: -1}"
  timed "$WORK/png-times/$key.ms" "$@"
}

for rep in $(seq "$REPS"); do
  echo "repetition $rep/$REPS"
  # Alternate the order, so no program always finds a warm cache.
  if [ $((rep % 2)) -eq 1 ]; then
    run decode_lumora "$CLI" convert "$WORK/photo.png" "$WORK/out/lumora.bmp"
    run decode_vips vips copy "$WORK/photo.png" "$WORK/out/vips.v"
    run encode_lumora "$CLI" convert "$WORK/photo.bmp" "$WORK/out/lumora.png"
    run encode_magick "$IM" "$WORK/photo.bmp" "$WORK/out/magick.png"
  else
    run encode_magick "$IM" "$WORK/photo.bmp" "$WORK/out/magick.png"
    run encode_lumora "$CLI" convert "$WORK/photo.bmp" "$WORK/out/lumora.png"
    run decode_vips vips copy "$WORK/photo.png" "$WORK/out/vips.v"
    run decode_lumora "$CLI" convert "$WORK/photo.png" "$WORK/out/lumora.bmp"
  fi
done

median_of() { median "$WORK/png-times/$1.ms"; }
dl=$(median_of decode_lumora) dv=$(median_of decode_vips) el=$(median_of encode_lumora) em=$(median_of encode_magick)
sl=$(stat -c %s "$WORK/out/lumora.png") sm=$(stat -c %s "$WORK/out/magick.png")
status=0
check() { # name ratio limit
  local verdict=ok
  awk -v r="$2" -v l="$3" 'BEGIN {exit !(r <= l)}' || { verdict="OVER LIMIT"; status=1; }
  printf '%-34s %6s (limit %s) %s\n' "$1" "$2" "$3" "$verdict"
}
printf 'PNG → BMP   lumora %5d ms   vips %5d ms\n' "$dl" "$dv"
printf 'BMP → PNG   lumora %5d ms   ImageMagick %5d ms\n' "$el" "$em"
printf 'PNG size    lumora %9d   ImageMagick %9d\n' "$sl" "$sm"
check "decode time / vips" "$(ratio "$dl" "$dv")" "$DECODE_LIMIT"
check "encode time / ImageMagick" "$(ratio "$el" "$em")" "$ENCODE_LIMIT"
check "encoded size / ImageMagick" "$(awk -v a="$sl" -v b="$sm" 'BEGIN {printf "%.3f", a / b}')" "$SIZE_LIMIT"
exit $status
