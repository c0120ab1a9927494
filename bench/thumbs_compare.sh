#!/usr/bin/env bash
# Times the explorer's thumbnail pass (`lumora-cli thumbs`) over a folder of
# 200 photos of 12 megapixels (JPEG) against `vipsthumbnail --size 120x90`
# over the same files in one process, single-threaded, in one run and
# interleaved; prints medians, ratios and the cost per file next to
# `djpeg -scale 1/8` (libjpeg's own 1/8 decode, the floor for any thumbnailer
# that decodes the file).
#
#   bench/thumbs_compare.sh           # 3 repetitions each
#   REPS=5 COUNT=100 bench/thumbs_compare.sh
#
# The folder holds COUNT names linked to one photo (made once with
# ImageMagick): every name is a file of its own to both programs, and the
# disk holds one photo instead of COUNT.
#
# Limits (exit status 1 when broken): one thread at most SINGLE_LIMIT (0.85) ×
# vipsthumbnail; two threads (--jobs 2) at most JOBS_LIMIT (0.6) × one thread.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

REPS=${REPS:-3}
COUNT=${COUNT:-200}
BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench}
SINGLE_LIMIT=${SINGLE_LIMIT:-0.85}
JOBS_LIMIT=${JOBS_LIMIT:-0.6}
IM=/usr/bin/convert

scripts/deps
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli >/dev/null
CLI=$(pwd)/$BUILD/apps/lumora-cli/lumora-cli

PHOTOS=$WORK/thumb-photos
mkdir -p "$WORK/thumb-times" "$PHOTOS"
rm -f "$WORK"/thumb-times/*
make_photo "$WORK/photo.bmp"
if [ ! -s "$WORK/photo.jpg" ]; then
  "$IM" "$WORK/photo.bmp" -quality 90 "$WORK/.tmp-photo.jpg"
  mv "$WORK/.tmp-photo.jpg" "$WORK/photo.jpg"
fi
if [ "$(find "$PHOTOS" -name '*.jpg' | wc -l)" -ne "$COUNT" ]; then
  rm -f "$PHOTOS"/*
  for i in $(seq -w 1 "$COUNT"); do ln "$WORK/photo.jpg" "$PHOTOS/photo-$i.jpg"; done
fi
files=("$PHOTOS"/*.jpg)

# Each run starts from an empty cache (or output folder).
lumora_pass() { # jobs
  rm -rf "$WORK/thumb-home"
  LUMORA_HOME=$WORK/thumb-home XDG_CONFIG_HOME=$WORK/thumb-config "$CLI" thumbs "$PHOTOS" --color FFFFFF --jobs "$1"
}
vips_pass() {
  rm -rf "$WORK/thumb-vips" && mkdir -p "$WORK/thumb-vips"
  VIPS_CONCURRENCY=1 vipsthumbnail --size 120x90 -o "$WORK/thumb-vips/%s.jpg" "${files[@]}"
}
djpeg_pass() {
  for f in "${files[@]}"; do djpeg -scale 1/8 -bmp "$f" >/dev/null; done
}

# Wall-clock milliseconds to KEY.ms and the processor time (user and system,
# children included) to KEY.cpu: on a machine shared with other work the
# processor time still compares the programs when the wall clock cannot.
run() { # key command...
  local key=$1 out
  shift
  out=$( { TIMEFORMAT='%3R %3U %3S'; time "$@" >/dev/null; } 2>&1 | tail -1)
  awk -v t="$out" 'BEGIN {split(t, v, " "); printf "%d\n", v[1] * 1000}' >>"$WORK/thumb-times/$key.ms"
  awk -v t="$out" 'BEGIN {split(t, v, " "); printf "%d\n", (v[2] + v[3]) * 1000}' >>"$WORK/thumb-times/$key.cpu"
}

for rep in $(seq "$REPS"); do
  echo "repetition $rep/$REPS"
  if [ $((rep % 2)) -eq 1 ]; then
    run lumora1 lumora_pass 1
    run vips vips_pass
    run lumora2 lumora_pass 2
    run djpeg djpeg_pass
  else
    run djpeg djpeg_pass
    run lumora2 lumora_pass 2
    run vips vips_pass
    run lumora1 lumora_pass 1
  fi
done

m() { median "$WORK/thumb-times/$1.ms"; }
c() { median "$WORK/thumb-times/$1.cpu"; }
l1=$(m lumora1) l2=$(m lumora2) v=$(m vips) d=$(m djpeg)
cl1=$(c lumora1) cl2=$(c lumora2) cv=$(c vips) cd=$(c djpeg)
per() { awk -v t="$1" -v n="$COUNT" 'BEGIN {printf "%.1f", t / n}'; }
made=$(find "$WORK/thumb-home/data" -type f | wc -l)
printf '%d photos of 4000x3000 (JPEG), %d cache files\n' "$COUNT" "$made"
printf '%-25s %8s %12s %10s %12s\n' "" "wall ms" "wall ms/file" "cpu ms" "cpu ms/file"
row() { printf '%-25s %8d %12s %10d %12s\n' "$1" "$2" "$(per "$2")" "$3" "$(per "$3")"; }
row "lumora thumbs --jobs 1" "$l1" "$cl1"
row "lumora thumbs --jobs 2" "$l2" "$cl2"
row "vipsthumbnail (1 thread)" "$v" "$cv"
row "djpeg -scale 1/8" "$d" "$cd"
echo "(djpeg runs one process per file; its times include starting it)"
status=0
check() { # name ratio limit
  local verdict=ok
  awk -v r="$2" -v l="$3" 'BEGIN {exit !(r <= l)}' || { verdict="OVER LIMIT"; status=1; }
  printf '%-34s %6s (limit %s) %s\n' "$1" "$2" "$3" "$verdict"
}
check "jobs 1 / vipsthumbnail" "$(ratio "$l1" "$v")" "$SINGLE_LIMIT"
check "jobs 2 / jobs 1" "$(ratio "$l2" "$l1")" "$JOBS_LIMIT"
printf '%-34s %6s\n' "jobs 1 / djpeg -scale 1/8" "$(ratio "$l1" "$d")"
printf '%-34s %6s\n' "cpu: jobs 1 / vipsthumbnail" "$(ratio "$cl1" "$cv")"
printf '%-34s %6s\n' "cpu: jobs 2 / jobs 1" "$(ratio "$cl2" "$cl1")"
printf '%-34s %6s\n' "cpu: jobs 1 / djpeg -scale 1/8" "$(ratio "$cl1" "$cd")"
exit $status
