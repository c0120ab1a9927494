# Helpers shared by the comparison scripts of bench/ (sourced, not run).
# Times are wall-clock milliseconds, one number per line in a times file.

# timed FILE COMMAND...: runs COMMAND once (its output discarded) and appends
# its time to FILE.
timed() {
  local file=$1
  shift
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >>"$file"
}

# median FILE: the median of the numbers in FILE (the mean of the middle two
# for an even count, rounded down).
median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

# ratio A B: A / B with two decimals (0 when B is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }

# above A B: true when A > B.
above() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }

# make_photo FILE: a 4000×3000 photo-like 24-bit BMP (a smooth fractal with
# sensor-like noise, which compresses about as badly as a photograph), made
# once with ImageMagick from a fixed seed.
make_photo() {
  [ -s "$1" ] && return
  echo "making $1"
  /usr/bin/convert -seed 42 -size 4000x3000 plasma:fractal -blur 0x1.5 -attenuate 0.4 +noise Gaussian \
    -type TrueColor "BMP3:$1.tmp"
  mv "$1.tmp" "$1"
}
