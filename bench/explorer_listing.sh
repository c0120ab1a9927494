#!/usr/bin/env bash
# Listing a folder of 100 000 files sorted by name, as the explorer lists it
# (`lumora-cli ls DIR`: enumeration, the listing rules, the item records, the
# name sort in the user's collation order, the size and date texts), against
#   find DIR -maxdepth 1 -printf '%f %s %T@\n' | sort
# which reads the same file data and sorts by name in the same locale.
# Both run REPS times, interleaved; the medians and their ratio are printed,
# with the peak memory of the listing (and of an empty folder for reference).
#
#   bench/explorer_listing.sh              # 7 runs each
#   REPS=11 COUNT=200000 bench/explorer_listing.sh
#
# The folder is made once in BENCH_DIR (default /tmp/lumora-bench-listing).
# Exit status 1 when the time ratio is above LIMIT (2.0).
set -euo pipefail
cd "$(dirname "$0")/.."

REPS=${REPS:-7}
COUNT=${COUNT:-100000}
BUILD=${BUILD:-build-release}
WORK=${BENCH_DIR:-/tmp/lumora-bench-listing}
LIMIT=${LIMIT:-2.0}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target lumora-cli >/dev/null
CLI="$BUILD/apps/lumora-cli/lumora-cli"

FOLDER="$WORK/files-$COUNT"
if [ ! -f "$FOLDER/.complete" ]; then
  echo "making $COUNT files in $FOLDER"
  rm -rf "$FOLDER"
  mkdir -p "$FOLDER"
  python3 - "$FOLDER" "$COUNT" <<'PY'
import os, random, sys, time
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(42)
words = ["Trip", "Party", "Beach", "IMG", "DSC", "Holiday", "scan", "Family"]
exts = [".jpg", ".JPG", ".png", ".tif", ".mp4", ".txt"]
past = time.time() - 86400
for i in range(count):
    name = "%s %06d%s" % (rng.choice(words), rng.randrange(10**6), rng.choice(exts))
    path = os.path.join(folder, "%d-%s" % (i % 97, name))
    with open(path, "wb") as f:
        f.write(b"x" * (1 + i % 200))
    t = past - rng.randrange(10**7)
    os.utime(path, (t, t))
PY
  touch "$FOLDER/.complete"
fi
mkdir -p "$WORK/empty"

seconds() { # command... -> elapsed seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
run_find() { find "$FOLDER" -maxdepth 1 -printf '%f %s %T@\n' | sort; }

lines=$("$CLI" ls "$FOLDER" | wc -l)
echo "lumora-cli ls lists $lines items"
ours=()
theirs=()
for _ in $(seq "$REPS"); do
  ours+=("$(seconds "$CLI" ls "$FOLDER")")
  theirs+=("$(seconds run_find)")
done
t_ours=$(printf '%s\n' "${ours[@]}" | median)
t_find=$(printf '%s\n' "${theirs[@]}" | median)
ratio=$(echo "$t_ours / $t_find" | bc -l)
mem_full=$(/usr/bin/time -f %M "$CLI" ls "$FOLDER" 2>&1 >/dev/null | tail -1)
mem_empty=$(/usr/bin/time -f %M "$CLI" ls "$WORK/empty" 2>&1 >/dev/null | tail -1)
printf 'listing %d files, median of %d: lumora-cli ls %.3f s, find | sort %.3f s, ratio %.2f (limit %s)\n' \
  "$COUNT" "$REPS" "$t_ours" "$t_find" "$ratio" "$LIMIT"
printf 'peak memory: %d KB listing, %d KB for an empty folder (records: %d bytes each)\n' \
  "$mem_full" "$mem_empty" 340
if (($(echo "$ratio > $LIMIT" | bc -l))); then
  echo "FAIL: listing is slower than $LIMIT x find | sort"
  exit 1
fi
