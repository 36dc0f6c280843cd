#!/bin/sh
# Packs a corpus with zippack and with Info-ZIP zip at one level and compares them.
#   bench/compare-pack.sh CORPUS_FOLDER [ZIPPACK] [LEVEL]
# Both run in the corpus folder, one thread each (zippack --threads 1), three rounds
# alternating ours and zip's; the best wall time of each counts (GNU time, %e). Prints the time ratio (ours / zip's), the size
# ratio of the two archives and our peak memory (%M, KiB), then checks our archive with
# unzip -t.
set -e
[ -d "$1" ] || { echo "usage: $0 CORPUS_FOLDER [ZIPPACK] [LEVEL]" >&2; exit 2; }
corpus=$(cd "$1" && pwd)
zippack=$(realpath "${2:-build/bin/zippack}")
level=${3:-6}
[ -x "$zippack" ] || { echo "no zippack at $zippack" >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/measure.sh"

ours_s= zip_s= ours_kib=
for round in 1 2 3; do
  rm -f "$tmp/ours.zip" "$tmp/zip.zip"
  measure "$zippack" --threads 1 --level "$level" "$corpus" "$tmp/ours.zip"
  ours_s=$(best "$ours_s" "$seconds"); ours_kib=$(most "$ours_kib" "$kib")
  measure env -C "$corpus" zip -r -X -q -"$level" "$tmp/zip.zip" .
  zip_s=$(best "$zip_s" "$seconds")
done
ours_b=$(stat -c %s "$tmp/ours.zip")
zip_b=$(stat -c %s "$tmp/zip.zip")
awk -v l="$level" -v os="$ours_s" -v zs="$zip_s" -v ob="$ours_b" -v zb="$zip_b" -v k="$ours_kib" 'BEGIN {
  printf "level=%s ours_seconds=%s zip_seconds=%s time_ratio=%.3f ours_bytes=%s zip_bytes=%s size_ratio=%.4f ours_peak_kib=%s\n",
         l, os, zs, os / zs, ob, zb, ob / zb, k }'
unzip -tq "$tmp/ours.zip"
