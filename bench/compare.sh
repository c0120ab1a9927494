#!/usr/bin/env bash
# Times lumora-cli against djpeg and ImageMagick on the same pictures, in one
# run, interleaved, and prints medians and ratios (lumora / other).
#
#   bench/compare.sh            # 7 repetitions each
#   REPS=11 bench/compare.sh
#
# Pictures are made once with ImageMagick from fixed seeds and kept in
# BENCH_DIR (default /tmp/lumora-bench): a 4000×3000 photo-like JPEG and a
# 6000×4000 24-bit picture as BMP, PCX and TGA. lumora-cli is built in
# Release in build-release. Exit status 1 when JPEG→BMP is slower than
# JPEG_LIMIT (1.15) × djpeg.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-7}
BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench}
JPEG_LIMIT=${JPEG_LIMIT:-1.15}
IM=/usr/bin/convert # the real ImageMagick, not a stand-in earlier in PATH

scripts/deps
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli >/dev/null
CLI=$(pwd)/$BUILD/apps/lumora-cli/lumora-cli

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
make_jpeg() { "$IM" -seed 42 -size 4000x3000 plasma:fractal -quality 90 "JPEG:$1"; }
make_bmp() { "$IM" -seed 7 -size 6000x4000 plasma:fractal -type TrueColor "BMP3:$1"; }
make_pcx() { "$IM" "$WORK/big.bmp" -type TrueColor "PCX:$1"; }
make_tga() { "$IM" "$WORK/big.bmp" -type TrueColor "TGA:$1"; }
make_picture big.jpg make_jpeg
make_picture big.bmp make_bmp
make_picture big.pcx make_pcx
make_picture big.tga make_tga

# run CASE TOOL command...: one timed run; appends milliseconds and peak RSS (KB).
# Earlier outputs are removed first: every program writes a new file, as the
# others do not flush a replaced file to disk and lumora-cli does.
run() {
  local key=$1_$2
  shift 2
  rm -f "$WORK"/out/*
  timed "$WORK/times/$key.ms" /usr/bin/time -f %M -o "$WORK/rss.txt" "$@"
  cat "$WORK/rss.txt" >>"$WORK/times/$key.kb"
}

case_ours() {
  case $1 in
  jpeg) run jpeg lumora "$CLI" convert "$WORK/big.jpg" "$WORK/out/lumora-from-jpeg.bmp" ;;
  *) run "$1" lumora "$CLI" convert "$WORK/big.$1" "$WORK/out/lumora.$1" ;;
  esac
}
case_theirs() {
  case $1 in
  jpeg) run jpeg other djpeg -bmp -outfile "$WORK/out/djpeg.bmp" "$WORK/big.jpg" ;;
  *) run "$1" other "$IM" "$WORK/big.$1" "$WORK/out/magick.$1" ;;
  esac
}

CASES="jpeg bmp pcx tga"
for rep in $(seq "$REPS"); do
  echo -n "repetition $rep/$REPS"
  for c in $CASES; do
    # Alternate which program goes first, so neither always finds a warm cache.
    if [ $((rep % 2)) -eq 1 ]; then
      case_ours "$c"
      case_theirs "$c"
    else
      case_theirs "$c"
      case_ours "$c"
    fi
    echo -n " $c"
  done
  echo
done


echo
printf '%-28s %10s %10s %7s %12s %12s\n' "conversion" "lumora ms" "other ms" "ratio" "lumora RSS" "other RSS"
status=0
for c in $CASES; do
  case $c in
  jpeg) name="4000x3000 JPEG->BMP / djpeg" ;;
  *) name="6000x4000 ${c^^}->${c^^} / magick" ;;
  esac
  ours=$(median "$WORK/times/${c}_lumora.ms")
  theirs=$(median "$WORK/times/${c}_other.ms")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}')
  printf '%-28s %10s %10s %7s %9s MB %9s MB\n' "$name" "$ours" "$theirs" "$ratio" \
    $(($(median "$WORK/times/${c}_lumora.kb") / 1024)) $(($(median "$WORK/times/${c}_other.kb") / 1024))
  if [ "$c" = jpeg ] && awk -v r="$ratio" -v l="$JPEG_LIMIT" 'BEGIN {exit !(r > l)}'; then
    echo "JPEG->BMP is slower than $JPEG_LIMIT x djpeg"
    status=1
  fi
done
exit $status
