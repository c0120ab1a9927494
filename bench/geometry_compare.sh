#!/usr/bin/env bash
# Times whole `lumora-cli apply` geometry lines against ImageMagick and
# libvips on one 6000x4000 24-bit picture, in one run, interleaved; prints
# medians, ratios (lumora / other) and the quality figures:
#   - rotate 90:               <= 0.5 x `convert -rotate 90`, <= 1.5 x `vips rot d90`
#   - crop 3000x2000 block:    <= 0.3 x `convert -crop`
#   - resample to 1600x1067:   <= 1.0 x `vips resize`, PSNR against vips >= 35 dB
#   - 256 colours (QUANTIZE256): <= 0.5 x `convert -colors 256`, mean absolute
#     error against the original no larger than ImageMagick's
#
#   bench/geometry_compare.sh          # 5 repetitions each
#   REPS=9 bench/geometry_compare.sh
#   BEFORE=/path/to/older/lumora-cli bench/geometry_compare.sh   # also times
#       an older build on the same lines, as one more "other" program
#   OVERWRITE=1 bench/geometry_compare.sh   # replace existing outputs
#
# Every command writes a new file: its output of the previous repetition is
# removed, and what earlier commands wrote is flushed, before the clock starts. Replacing an existing file costs lumora a
# flush to the disk before the rename (so that a crash leaves the old or the
# new picture, never neither), which the other programs do not do; with
# OVERWRITE=1 the outputs are left in place and that cost is in the times.
#
# lumora and ImageMagick read and write BMP, vips reads and writes PPM (it has
# no BMP reader of its own). The pictures are made once from fixed seeds in
# BENCH_DIR (default /tmp/lumora-geometry-bench); lumora-cli is built in
# Release in build-geometry-release. Exit status 1 when a limit is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-5}
BUILD=${BUILD:-build-geometry-release}
WORK=${BENCH_DIR:-/tmp/lumora-geometry-bench}
IM=/usr/bin/convert
IMCOMPARE=/usr/bin/compare

scripts/deps
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli >/dev/null
CLI=$(pwd)/$BUILD/apps/lumora-cli/lumora-cli

mkdir -p "$WORK/out" "$WORK/times"
rm -f "$WORK"/times/*
if [ ! -s "$WORK/big.bmp" ]; then
  echo "making big.bmp (6000x4000)"
  "$IM" -seed 42 -size 6000x4000 plasma:fractal -blur 0x1.5 -attenuate 0.4 +noise Gaussian \
    -type TrueColor "BMP3:$WORK/.tmp.bmp"
  mv "$WORK/.tmp.bmp" "$WORK/big.bmp"
fi
if [ ! -s "$WORK/big.ppm" ]; then
  "$IM" "$WORK/big.bmp" "PPM:$WORK/.tmp.ppm"
  mv "$WORK/.tmp.ppm" "$WORK/big.ppm"
fi

O=$WORK/out
B=$WORK/big.bmp
P=$WORK/big.ppm
# The crop block: 3000x2000 from column 1000, row 1000 (packed as y * 65536 + x).
CROP_A=$((1000 * 65536 + 1000))
CROP_B=$((3000 * 65536 + 4000))
run() { # key output command...
  local key=$1 out=$2
  shift 2
  [ -n "${OVERWRITE:-}" ] || rm -f "$out"
  # The previous command's output goes to the disk first, so that no program
  # pays for another's writing.
  sync
  timed "$WORK/times/$key.ms" "$@"
}
case_run() { # case, tool
  case $1-$2 in
  rotate-lumora) run rotate_lumora "$O/lumora-rotate.bmp" "$CLI" apply "$B" "$O/lumora-rotate.bmp" ROTATE=90 ;;
  rotate-before) run rotate_before "$O/before-rotate.bmp" "$BEFORE" apply "$B" "$O/before-rotate.bmp" ROTATE=90 ;;
  rotate-magick) run rotate_magick "$O/magick-rotate.bmp" "$IM" "$B" -rotate 90 "BMP3:$O/magick-rotate.bmp" ;;
  rotate-vips) run rotate_vips "$O/vips-rotate.ppm" vips rot "$P" "$O/vips-rotate.ppm" d90 ;;
  crop-lumora) run crop_lumora "$O/lumora-crop.bmp" "$CLI" apply "$B" "$O/lumora-crop.bmp" "CROP=$CROP_A,$CROP_B" ;;
  crop-before) run crop_before "$O/before-crop.bmp" "$BEFORE" apply "$B" "$O/before-crop.bmp" "CROP=$CROP_A,$CROP_B" ;;
  crop-magick) run crop_magick "$O/magick-crop.bmp" "$IM" "$B" -crop 3000x2000+1000+1000 +repage "BMP3:$O/magick-crop.bmp" ;;
  resample-lumora) run resample_lumora "$O/lumora-resample.bmp" "$CLI" apply "$B" "$O/lumora-resample.bmp" RESAMPLE=1600,1067 ;;
  resample-before) run resample_before "$O/before-resample.bmp" "$BEFORE" apply "$B" "$O/before-resample.bmp" RESAMPLE=1600,1067 ;;
  resample-vips) run resample_vips "$O/vips-resample.ppm" vips resize "$P" "$O/vips-resample.ppm" 0.2666667 ;;
  quantize-lumora) run quantize_lumora "$O/lumora-quantize.bmp" "$CLI" apply "$B" "$O/lumora-quantize.bmp" QUANTIZE256 ;;
  quantize-before) run quantize_before "$O/before-quantize.bmp" "$BEFORE" apply "$B" "$O/before-quantize.bmp" QUANTIZE256 ;;
  quantize-magick) run quantize_magick "$O/magick-quantize.bmp" "$IM" "$B" -colors 256 "BMP3:$O/magick-quantize.bmp" ;;
  *) ;;
  esac
}

declare -A OTHERS=([rotate]="magick vips" [crop]="magick" [resample]="vips" [quantize]="magick")
BEFORE=${BEFORE:-}
if [ -n "$BEFORE" ]; then
  for c in "${!OTHERS[@]}"; do OTHERS[$c]="${OTHERS[$c]} before"; done
fi
declare -A LIMITS=([rotate-magick]=0.50 [rotate-vips]=1.50 [crop-magick]=0.30 [resample-vips]=1.00
  [quantize-magick]=0.50)
CASES="rotate crop resample quantize"
interleave "$REPS" "$CASES"

status=0
echo
printf '%-40s %10s %10s %7s %7s\n' "operation / other program" "lumora ms" "other ms" "ratio" "limit"
for c in $CASES; do
  ours=$(median "$WORK/times/${c}_lumora.ms")
  for o in ${OTHERS[$c]}; do
    theirs=$(median "$WORK/times/${c}_${o}.ms")
    r=$(ratio "$ours" "$theirs")
    limit=${LIMITS[$c-$o]:-}
    printf '%-40s %10s %10s %7s %7s\n' "$c 6000x4000 / $o" "$ours" "$theirs" "$r" "${limit:--}"
    if [ -n "$limit" ] && above "$r" "$limit"; then
      echo "  slower than $limit x $o"
      status=1
    fi
  done
done

echo
metric() { "$IMCOMPARE" -metric "$1" "$2" "$3" null: 2>&1 >/dev/null | awk '{print $1}' || true; }
psnr=$(metric PSNR "$O/lumora-resample.bmp" "$O/vips-resample.ppm")
printf 'resample PSNR against vips: %s dB (at least 35)\n' "$psnr"
if above 35 "$psnr"; then status=1; fi
ours_mae=$(metric MAE "$B" "$O/lumora-quantize.bmp")
magick_mae=$(metric MAE "$B" "$O/magick-quantize.bmp")
to_levels() { awk -v v="$1" 'BEGIN {printf "%.2f", v / 257}'; }
printf '256 colours mean absolute error (levels of 255): lumora %s, ImageMagick %s\n' \
  "$(to_levels "$ours_mae")" "$(to_levels "$magick_mae")"
if above "$ours_mae" "$magick_mae"; then
  echo "  the reduction is worse than ImageMagick's"
  status=1
fi
if [ -n "$BEFORE" ]; then
  for c in rotate crop resample quantize; do
    cmp -s "$O/lumora-$c.bmp" "$O/before-$c.bmp" && same=identical || same=different
    echo "$c: output $same to the older build's"
  done
fi
exit $status
