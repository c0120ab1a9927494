#!/usr/bin/env bash
# Times the pixel operations against ImageMagick (and vips for resizing) on the
# same pictures, in one run, interleaved; prints medians, ratios (lumora /
# other) and the quality figures:
#   - smooth downscale 4000x3000 -> 800x600: ratio to `convert -resize 800x600`
#     (limit 1.0) and to `vips resize` (limit 2.0); PSNR against ImageMagick's
#     result (at least 30 dB)
#   - rotation of 3000x2000 by 33 degrees: ratio to `convert -rotate 33` (1.0)
#   - 256 colours with dithering of a 3000x2000 photograph: ratio to
#     `convert -colors 256` (1.0); mean absolute error of each result against
#     the original (ours no worse than ImageMagick's)
#
#   bench/ops_compare.sh            # 7 repetitions each
#   REPS=11 bench/ops_compare.sh
#   PHOTO=/path/to/photo.jpg bench/ops_compare.sh   # reduce a real photograph
#
# Every program reads the picture uncompressed in a format it reads itself:
# BMP for lumora and ImageMagick, PPM for vips (it has no BMP reader of its
# own). Pictures are made once from fixed seeds in BENCH_DIR (default
# /tmp/lumora-ops-bench). The driver is bench/ops_tool, built in Release in
# build-ops-release. Exit status 1 when a limit is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-7}
BUILD=${BUILD:-build-ops-release}
WORK=${BENCH_DIR:-/tmp/lumora-ops-bench}
IM=/usr/bin/convert # the real ImageMagick, not a stand-in earlier in PATH
IMCOMPARE=/usr/bin/compare

scripts/deps
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF -DLUMORA_BENCH=ON >/dev/null
cmake --build "$BUILD" --target ops_tool >/dev/null
TOOL=$(pwd)/$BUILD/bench/ops_tool

mkdir -p "$WORK/out" "$WORK/times"
rm -f "$WORK"/times/*

make_picture() { # file, command... (written under a temporary name, then renamed)
  local file=$1
  shift
  if [ ! -s "$WORK/$file" ]; then
    echo "making $file"
    "$@" "$WORK/.tmp-$file"
    mv "$WORK/.tmp-$file" "$WORK/$file"
  fi
}
make_big() { "$IM" -seed 42 -size 4000x3000 plasma:fractal -blur 0x1 -type TrueColor "BMP3:$1"; }
make_big_ppm() { "$IM" "$WORK/big.bmp" "PPM:$1"; }
make_mid() { "$IM" -seed 7 -size 3000x2000 plasma:fractal -blur 0x2 -type TrueColor "BMP3:$1"; }
make_photo() {
  if [ -n "${PHOTO:-}" ]; then
    "$IM" "$PHOTO" -resize 3000x2000! -type TrueColor "BMP3:$1"
  else
    # Plasma with soft shapes and fine grain: smooth gradients and noise, as in photographs.
    "$IM" -seed 11 -size 3000x2000 plasma:fractal -blur 0x3 \
      \( -size 3000x2000 xc: +noise Gaussian -colorspace gray \) -compose soft-light -composite \
      -type TrueColor "BMP3:$1"
  fi
}
make_picture big.bmp make_big
make_picture big.ppm make_big_ppm
make_picture mid.bmp make_mid
if [ -n "${PHOTO:-}" ]; then rm -f "$WORK/photo.bmp"; fi
make_picture photo.bmp make_photo

# run KEY command...: one timed run; appends milliseconds.
run() { # key command...
  local key=$1
  shift
  timed "$WORK/times/$key.ms" "$@"
}

O=$WORK/out
case_run() { # case, tool
  case $1-$2 in
  resize-lumora) run resize_lumora "$TOOL" resize "$WORK/big.bmp" "$O/lumora-resize.bmp" 800 600 ;;
  resize-magick) run resize_magick "$IM" "$WORK/big.bmp" -resize 800x600 "$O/magick-resize.bmp" ;;
  resize-vips) run resize_vips vips resize "$WORK/big.ppm" "$O/vips-resize.v" 0.2 ;;
  rotate-lumora) run rotate_lumora "$TOOL" rotate "$WORK/mid.bmp" "$O/lumora-rotate.bmp" 33 ;;
  rotate-magick) run rotate_magick "$IM" "$WORK/mid.bmp" -rotate 33 "$O/magick-rotate.bmp" ;;
  reduce-lumora) run reduce_lumora "$TOOL" reduce "$WORK/photo.bmp" "$O/lumora-reduce.bmp" 256 --dither ;;
  reduce-magick) run reduce_magick "$IM" "$WORK/photo.bmp" -colors 256 "$O/magick-reduce.bmp" ;;
  *) ;;
  esac
}

declare -A OTHERS=([resize]="magick vips" [rotate]="magick" [reduce]="magick")
CASES="resize rotate reduce"
interleave "$REPS" "$CASES"


status=0
echo
printf '%-44s %10s %10s %7s %7s\n' "operation / other program" "lumora ms" "other ms" "ratio" "limit"
for c in $CASES; do
  ours=$(median "$WORK/times/${c}_lumora.ms")
  for o in ${OTHERS[$c]}; do
    theirs=$(median "$WORK/times/${c}_${o}.ms")
    r=$(ratio "$ours" "$theirs")
    limit=1.00
    [ "$o" = vips ] && limit=2.00
    case $c in
    resize) name="smooth 4000x3000 -> 800x600 / $o" ;;
    rotate) name="rotate 3000x2000 by 33 deg / $o" ;;
    reduce) name="256 colours, dithered, 3000x2000 / $o" ;;
    esac
    printf '%-44s %10s %10s %7s %7s\n' "$name" "$ours" "$theirs" "$r" "$limit"
    if above "$r" "$limit"; then
      echo "  slower than $limit x $o"
      status=1
    fi
  done
done

echo
# ImageMagick's compare prints "value (normalised)" on stderr and exits 1 when the pictures differ.
metric() { "$IMCOMPARE" -metric "$1" "$2" "$3" null: 2>&1 >/dev/null | awk '{print $1}' || true; }
psnr=$(metric PSNR "$O/lumora-resize.bmp" "$O/magick-resize.bmp")
printf 'resize PSNR against ImageMagick: %s dB (at least 30)\n' "$psnr"
if above 30 "$psnr"; then status=1; fi
ours_mae=$(metric MAE "$WORK/photo.bmp" "$O/lumora-reduce.bmp")
magick_mae=$(metric MAE "$WORK/photo.bmp" "$O/magick-reduce.bmp")
to_levels() { awk -v v="$1" 'BEGIN {printf "%.2f", v / 257}'; } # 16-bit quantum units -> 8-bit levels
printf 'reduce mean absolute error (levels of 255): lumora %s, ImageMagick %s\n' \
  "$(to_levels "$ours_mae")" "$(to_levels "$magick_mae")"
if above "$ours_mae" "$magick_mae"; then
  echo "  the reduction is worse than ImageMagick's"
  status=1
fi
exit $status
