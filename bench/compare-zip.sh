#!/bin/sh
# Compares our compressed total per level with Info-ZIP zip's on the same corpus.
#   bench/compare-zip.sh CORPUS_FOLDER [DEFLATE_BENCH] [LEVEL...]
# zip's total is the sum of the compressed sizes of its entries (no headers), as zipinfo reports
# them; ours is the deflate_bench "ours=" figure for the same files.
set -e
corpus=$1
bench=${2:-build/bin/deflate_bench}
[ -d "$corpus" ] && [ -x "$bench" ] || { echo "usage: $0 CORPUS_FOLDER [DEFLATE_BENCH] [LEVEL...]" >&2; exit 2; }
shift; [ $# -gt 0 ] && shift
levels=${*:-1 6 9}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
corpus=$(cd "$corpus" && pwd)
for level in $levels; do
  (cd "$corpus" && zip -q -r -X -"$level" "$tmp/l$level.zip" .)
  zipsize=$(zipinfo -l "$tmp/l$level.zip" | awk '$4 ~ /^[0-9]+$/ && $1 ~ /^-/ { s += $6 } END { print s }')
  ours=$("$bench" "$corpus" "$level" | sed -n 's/.* ours=\([0-9]*\) .*/\1/p')
  awk -v l="$level" -v o="$ours" -v z="$zipsize" \
    'BEGIN { printf "level=%s ours=%s zip=%s diff=%+.4f%%\n", l, o, z, (o - z) * 100.0 / z }'
  rm -f "$tmp/l$level.zip"
done
