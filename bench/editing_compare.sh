#!/usr/bin/env bash
# Times whole editing commands of `lumora-cli apply` against vips and
# ImageMagick on the same 6000x4000 uncompressed 24-bit TIFF, in one run,
# interleaved; prints medians and ratios (lumora / other) with their limits:
#   table operation   GAMMA=120,120,120     vips gamma --exponent 1.2 (1.1)  convert -gamma 1.2 (0.25)
#   3x3 kernel        MEANREMOVAL=4         vips conv, same kernel, integer (1.0)  convert -convolve (0.25)
#   3x3 median        DESPECKLE=2           vips rank 3 3 4 (0.5)  convert -statistic Median 3x3 (0.25)
#   five-row filter   UNSHARPMASK=160,48    vips conv, 5x5 integer kernel (1.0)  convert -unsharp 2x1 (0.25)
#
#   bench/editing_compare.sh            # 5 repetitions each
#   REPS=9 bench/editing_compare.sh
#
# Every program reads and writes uncompressed TIFF through libtiff, so the
# file handling is alike. The picture is made once in BENCH_DIR (default
# /tmp/lumora-editing-bench); lumora-cli is built in Release in
# build-editing-release. Exit status 1 when a limit is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-5}
BUILD=${BUILD:-build-editing-release}
WORK=${BENCH_DIR:-/tmp/lumora-editing-bench}
IM=/usr/bin/convert # the real ImageMagick, not a stand-in earlier in PATH
export VIPS_CONCURRENCY=${VIPS_CONCURRENCY:-2}

scripts/deps
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF -DLUMORA_QT=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli >/dev/null
CLI=$(pwd)/$BUILD/apps/lumora-cli/lumora-cli

mkdir -p "$WORK/out" "$WORK/times"
rm -f "$WORK"/times/*

if [ ! -s "$WORK/big.tif" ]; then
  echo "making big.tif"
  # Soft shapes with fine grain, as in photographs.
  "$IM" -seed 42 -size 1500x1000 plasma:fractal -blur 0x1 -resize 6000x4000! \
    \( -size 6000x4000 xc: +noise Gaussian -colorspace gray \) -compose soft-light -composite \
    -type TrueColor -depth 8 -compress None "TIFF:$WORK/.tmp-big.tif"
  mv "$WORK/.tmp-big.tif" "$WORK/big.tif"
fi

# The kernels as vips matrix files: "width height scale offset", then rows.
cat >"$WORK/meanremoval4.mat" <<'EOF'
3 3 5 0
-1 -1 -1
-1 13 -1
-1 -1 -1
EOF
cat >"$WORK/mean5x5.mat" <<'EOF'
5 5 25 0
1 1 1 1 1
1 1 1 1 1
1 1 1 1 1
1 1 1 1 1
1 1 1 1 1
EOF

# run KEY command...: one timed run; appends milliseconds.
run() { # key command...
  local key=$1
  shift
  timed "$WORK/times/$key.ms" "$@"
}

IN=$WORK/big.tif
O=$WORK/out
case_run() { # case, tool
  # Every program writes a new file (lumora's writer flushes to disk only
  # when it replaces one).
  rm -f "$O/$2-$1.tif"
  case $1-$2 in
  gamma-lumora) run gamma_lumora "$CLI" apply "$IN" "$O/lumora-gamma.tif" "GAMMA=120,120,120" ;;
  gamma-vips) run gamma_vips vips gamma "$IN" "$O/vips-gamma.tif" --exponent 1.2 ;;
  gamma-magick) run gamma_magick "$IM" "$IN" -gamma 1.2 -compress None "$O/magick-gamma.tif" ;;
  kernel-lumora) run kernel_lumora "$CLI" apply "$IN" "$O/lumora-kernel.tif" "MEANREMOVAL=4" ;;
  kernel-vips) run kernel_vips vips conv "$IN" "$O/vips-kernel.tif" "$WORK/meanremoval4.mat" --precision integer ;;
  kernel-magick) run kernel_magick "$IM" "$IN" -convolve "-1,-1,-1,-1,13,-1,-1,-1,-1" -compress None "$O/magick-kernel.tif" ;;
  median-lumora) run median_lumora "$CLI" apply "$IN" "$O/lumora-median.tif" "DESPECKLE=2" ;;
  median-vips) run median_vips vips rank "$IN" "$O/vips-median.tif" 3 3 4 ;;
  median-magick) run median_magick "$IM" "$IN" -statistic Median 3x3 -compress None "$O/magick-median.tif" ;;
  five-lumora) run five_lumora "$CLI" apply "$IN" "$O/lumora-five.tif" "UNSHARPMASK=160,48" ;;
  five-vips) run five_vips vips conv "$IN" "$O/vips-five.tif" "$WORK/mean5x5.mat" --precision integer ;;
  five-magick) run five_magick "$IM" "$IN" -unsharp 2x1 -compress None "$O/magick-five.tif" ;;
  *) ;;
  esac
}

CASES="gamma kernel median five"
declare -A OTHERS=([gamma]="vips magick" [kernel]="vips magick" [median]="vips magick" [five]="vips magick")
interleave "$REPS" "$CASES"


status=0
echo
printf '%-48s %10s %10s %7s %7s\n' "command / other program" "lumora ms" "other ms" "ratio" "limit"
for c in $CASES; do
  ours=$(median "$WORK/times/${c}_lumora.ms")
  for o in ${OTHERS[$c]}; do
    theirs=$(median "$WORK/times/${c}_${o}.ms")
    r=$(ratio "$ours" "$theirs")
    case $c-$o in
    gamma-vips) name="GAMMA=120,120,120 / vips gamma" limit=1.10 ;;
    kernel-vips) name="MEANREMOVAL=4 / vips conv 3x3" limit=1.00 ;;
    median-vips) name="DESPECKLE=2 / vips rank 3 3 4" limit=0.50 ;;
    five-vips) name="UNSHARPMASK=160,48 / vips conv 5x5" limit=1.00 ;;
    gamma-magick) name="GAMMA=120,120,120 / convert -gamma" limit=0.25 ;;
    kernel-magick) name="MEANREMOVAL=4 / convert -convolve" limit=0.25 ;;
    median-magick) name="DESPECKLE=2 / convert -statistic Median" limit=0.25 ;;
    five-magick) name="UNSHARPMASK=160,48 / convert -unsharp" limit=0.25 ;;
    esac
    printf '%-48s %10s %10s %7s %7s\n' "$name" "$ours" "$theirs" "$r" "$limit"
    if above "$r" "$limit"; then
      echo "  slower than $limit x $o"
      status=1
    fi
  done
done
exit $status
