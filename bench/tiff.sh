#!/usr/bin/env bash
# Times deflate-TIFF decoding and encoding of lumora-cli against vips and
# tiffcp on a 4000×3000 photo-like 24-bit picture, in one run, interleaved,
# and prints medians and ratios (lumora / other).
#
#   bench/tiff.sh            # 7 repetitions each
#   REPS=11 bench/tiff.sh
#
# Limits (exit status 1 when broken): deflate TIFF → BMP at most DECODE_LIMIT
# (1.0) × `vips copy in.tif out.v`; BMP → deflate TIFF at most ENCODE_LIMIT
# (1.2) × `tiffcp -c zip` (tiffcp reads an uncompressed TIFF of the same picture).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-7}
BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench}
DECODE_LIMIT=${DECODE_LIMIT:-1.0}
ENCODE_LIMIT=${ENCODE_LIMIT:-1.2}
IM=/usr/bin/convert # the real ImageMagick, not a stand-in earlier in PATH

scripts/deps
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli >/dev/null
CLI=$(pwd)/$BUILD/apps/lumora-cli/lumora-cli

mkdir -p "$WORK/out" "$WORK/tiff-times"
rm -f "$WORK"/tiff-times/*
make_photo "$WORK/photo.bmp"
[ -s "$WORK/photo-zip.tif" ] || "$CLI" convert "$WORK/photo.bmp" "$WORK/photo-zip.tif" --compression deflate
[ -s "$WORK/photo-raw.tif" ] || "$CLI" convert "$WORK/photo.bmp" "$WORK/photo-raw.tif" --compression none

run() { # key command...: one timed run, milliseconds appended to the key's file
  local key=$1
  shift
  # A new output file each time (the last argument): lumora-cli flushes a
  # replaced file to disk, the other programs do not.
  rm -f "${@: -1}"
  timed "$WORK/tiff-times/$key.ms" "$@"
}

for rep in $(seq "$REPS"); do
  echo "repetition $rep/$REPS"
  if [ $((rep % 2)) -eq 1 ]; then
    run decode_lumora "$CLI" convert "$WORK/photo-zip.tif" "$WORK/out/lumora-tif.bmp"
    run decode_vips vips copy "$WORK/photo-zip.tif" "$WORK/out/vips-tif.v"
    run encode_lumora "$CLI" convert "$WORK/photo.bmp" "$WORK/out/lumora.tif" --compression deflate
    run encode_tiffcp tiffcp -c zip "$WORK/photo-raw.tif" "$WORK/out/tiffcp.tif"
  else
    run encode_tiffcp tiffcp -c zip "$WORK/photo-raw.tif" "$WORK/out/tiffcp.tif"
    run encode_lumora "$CLI" convert "$WORK/photo.bmp" "$WORK/out/lumora.tif" --compression deflate
    run decode_vips vips copy "$WORK/photo-zip.tif" "$WORK/out/vips-tif.v"
    run decode_lumora "$CLI" convert "$WORK/photo-zip.tif" "$WORK/out/lumora-tif.bmp"
  fi
done

median_of() { median "$WORK/tiff-times/$1.ms"; }
dl=$(median_of decode_lumora) dv=$(median_of decode_vips) el=$(median_of encode_lumora) et=$(median_of encode_tiffcp)
status=0
check() { # name ratio limit
  local verdict=ok
  awk -v r="$2" -v l="$3" 'BEGIN {exit !(r <= l)}' || { verdict="OVER LIMIT"; status=1; }
  printf '%-34s %6s (limit %s) %s\n' "$1" "$2" "$3" "$verdict"
}
printf 'deflate TIFF → BMP   lumora %5d ms   vips %5d ms\n' "$dl" "$dv"
printf 'BMP → deflate TIFF   lumora %5d ms   tiffcp %5d ms\n' "$el" "$et"
check "decode time / vips" "$(ratio "$dl" "$dv")" "$DECODE_LIMIT"
check "encode time / tiffcp" "$(ratio "$el" "$et")" "$ENCODE_LIMIT"
exit $status
