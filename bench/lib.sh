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

# interleave REPS CASES: REPS rounds of every case in CASES (a space-separated
# list), each round running `case_run CASE lumora` and `case_run CASE OTHER`
# for every OTHER in ${OTHERS[CASE]}; case_run and the associative array
# OTHERS come from the calling script. Which program goes first alternates,
# so none always finds a warm cache. Prints the progress on one line a round.
interleave() {
  local reps=$1 cases=$2 rep c o
  for rep in $(seq "$reps"); do
    echo -n "repetition $rep/$reps"
    for c in $cases; do
      if [ $((rep % 2)) -eq 1 ]; then
        case_run "$c" lumora
        for o in ${OTHERS[$c]}; do case_run "$c" "$o"; done
      else
        for o in ${OTHERS[$c]}; do case_run "$c" "$o"; done
        case_run "$c" lumora
      fi
      echo -n " $c"
    done
    echo
  done
}

# make_slides DIR COUNT: COUNT 4000x3000 JPEGs DIR/pictures/p01.jpg,
# p02.jpg, ... (one plasma picture in different hues), made once with
# ImageMagick from a fixed seed. The numbers always have two digits, so the
# scripts that share DIR find the same files.
make_slides() {
  local dir=$1 count=$2 i
  mkdir -p "$dir/pictures"
  rm -f "$dir"/pictures/p[0-9].jpg # one-digit names of older runs
  [ -s "$dir/pictures/p$(printf %02d "$count").jpg" ] && return
  echo "making $count pictures of 4000x3000"
  /usr/bin/convert -seed 42 -size 1000x750 plasma:fractal -blur 0x1 -resize 4000x3000! "$dir/base.png"
  for i in $(seq -f %02g 1 "$count"); do
    /usr/bin/convert "$dir/base.png" -modulate 100,100,$((10#$i * 6)) -quality 90 "$dir/pictures/.tmp.jpg"
    mv "$dir/pictures/.tmp.jpg" "$dir/pictures/p$i.jpg"
  done
}
