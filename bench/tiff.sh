#!/usr/bin/env bash
# Times TIFF reading and writing of lumora-cli against vips, tiffcp and
# ImageMagick on a 4000×3000 photo-like 24-bit picture, in one run,
# interleaved, and prints medians and ratios (lumora / other):
#   - deflate TIFF → BMP against `vips copy in.tif out.v`
#   - BMP → deflate TIFF against `tiffcp -c zip:2` (horizontal predictor, as
#     ours; tiffcp reads an uncompressed TIFF of the same picture)
#   - uncompressed TIFF → TIFF and deflate TIFF → JPEG (quality 75, 4:2:0 on
#     both sides) against single-threaded vips (VIPS_CONCURRENCY=1) and
#     ImageMagick
#   - the size of our deflate TIFF against tiffcp's `-c zip:2`
#
#   bench/tiff.sh            # 7 repetitions each
#   REPS=11 bench/tiff.sh
#
# Limits (exit status 1 when one is broken): decoding DECODE_LIMIT (1.0) ×
# vips; encoding ENCODE_LIMIT (1.2) × tiffcp; each conversion CONVERT_LIMIT
# (1.0) × vips and MAGICK_LIMIT (0.5) × ImageMagick; the deflate file at most
# SIZE_LIMIT (1.0) × tiffcp's.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-7}
BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench}
DECODE_LIMIT=${DECODE_LIMIT:-1.0}
ENCODE_LIMIT=${ENCODE_LIMIT:-1.2}
CONVERT_LIMIT=${CONVERT_LIMIT:-1.0}
MAGICK_LIMIT=${MAGICK_LIMIT:-0.5}
SIZE_LIMIT=${SIZE_LIMIT:-1.0}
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

O=$WORK/out
case_run() { # case-program: one timed run
  case $1 in
  decode-lumora) run decode_lumora "$CLI" convert "$WORK/photo-zip.tif" "$O/lumora-tif.bmp" ;;
  decode-vips) run decode_vips vips copy "$WORK/photo-zip.tif" "$O/vips-tif.v" ;;
  encode-lumora) run encode_lumora "$CLI" convert "$WORK/photo.bmp" "$O/lumora.tif" --compression deflate ;;
  encode-tiffcp) run encode_tiffcp tiffcp -c zip:2 "$WORK/photo-raw.tif" "$O/tiffcp.tif" ;;
  tif2tif-lumora) run tif2tif_lumora "$CLI" convert "$WORK/photo-raw.tif" "$O/lumora-copy.tif" ;;
  tif2tif-vips) run tif2tif_vips env VIPS_CONCURRENCY=1 vips copy "$WORK/photo-raw.tif" "$O/vips-copy.tif" ;;
  tif2tif-magick) run tif2tif_magick "$IM" "$WORK/photo-raw.tif" "$O/magick-copy.tif" ;;
  tif2jpg-lumora) run tif2jpg_lumora "$CLI" convert "$WORK/photo-zip.tif" "$O/lumora.jpg" ;;
  tif2jpg-vips) run tif2jpg_vips env VIPS_CONCURRENCY=1 vips copy "$WORK/photo-zip.tif" "$O/vips.jpg" ;;
  tif2jpg-magick) run tif2jpg_magick "$IM" "$WORK/photo-zip.tif" -quality 75 -sampling-factor 2x2 "$O/magick.jpg" ;;
  esac
}

PROGRAMS="lumora vips tiffcp magick"
for rep in $(seq "$REPS"); do
  echo "repetition $rep/$REPS"
  # Alternate the order, so that no program always finds a warm cache.
  order=$PROGRAMS
  [ $((rep % 2)) -eq 0 ] && order=$(echo "$PROGRAMS" | tr ' ' '\n' | tac | tr '\n' ' ')
  for c in decode encode tif2tif tif2jpg; do
    for p in $order; do case_run "$c-$p"; done
  done
done

median_of() { median "$WORK/tiff-times/$1.ms"; }
status=0
check() { # name ratio limit
  local verdict=ok
  awk -v r="$2" -v l="$3" 'BEGIN {exit !(r <= l)}' || { verdict="OVER LIMIT"; status=1; }
  printf '%-40s %6s (limit %s) %s\n' "$1" "$2" "$3" "$verdict"
}
row() { # name case program limit
  local ours theirs
  ours=$(median_of "$2_lumora") theirs=$(median_of "$2_$3")
  printf '%-24s lumora %5d ms   %-7s %5d ms\n' "$1" "$ours" "$3" "$theirs"
  check "$1 / $3" "$(ratio "$ours" "$theirs")" "$4"
}
row "deflate TIFF → BMP" decode vips "$DECODE_LIMIT"
row "BMP → deflate TIFF" encode tiffcp "$ENCODE_LIMIT"
row "TIFF → TIFF" tif2tif vips "$CONVERT_LIMIT"
row "TIFF → TIFF" tif2tif magick "$MAGICK_LIMIT"
row "deflate TIFF → JPEG" tif2jpg vips "$CONVERT_LIMIT"
row "deflate TIFF → JPEG" tif2jpg magick "$MAGICK_LIMIT"

# Both JPEG writers really subsample 4:2:0 (2x2 luma sampling).
for f in "$O/lumora.jpg" "$O/vips.jpg" "$O/magick.jpg"; do
  sampling=$(identify -format '%[jpeg:sampling-factor]' "$f")
  case $sampling in 2x2,1x1,1x1) ;; *) echo "$f is sampled $sampling, not 4:2:0" >&2; status=1 ;; esac
done
ours=$(stat -c %s "$O/lumora.tif") theirs=$(stat -c %s "$O/tiffcp.tif")
printf 'deflate TIFF size        lumora %9d B   tiffcp -c zip:2 %9d B\n' "$ours" "$theirs"
check "deflate size / tiffcp -c zip:2" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.3f", a / b}')" "$SIZE_LIMIT"
exit $status
