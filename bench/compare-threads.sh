#!/bin/sh
# Packs a folder with zippack at 8 and 2 threads, at 1 thread pinned to one core, and with
# Info-ZIP zip, side by side in one run, and checks that the thread counts give the same bytes.
#   bench/compare-threads.sh FOLDER [ZIPPACK] [LEVEL] [ROUNDS]
# Each packer runs ROUNDS times (3 by default), the packers taking turns within each round; the
# best wall time counts, and the peak memory (maximum resident set, KiB) is the largest seen
# (GNU time). Prints one line per packer and the ratios: 8 threads' time and size against
# zip's, 1 and 2 threads' time against zip's, and 8 threads' time against 1 thread's.
set -e
[ -d "$1" ] || { echo "usage: $0 FOLDER [ZIPPACK] [LEVEL] [ROUNDS]" >&2; exit 2; }
folder=$(cd "$1" && pwd)
zippack=$(realpath "${2:-build-rel/bin/zippack}")
level=${3:-6}
rounds=${4:-3}
[ -x "$zippack" ] || { echo "no zippack at $zippack" >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/measure.sh"

t8= t2= t1= tz= m8= m2= m1= mz=
round=0
while [ "$round" -lt "$rounds" ]; do
  round=$((round + 1))
  rm -f "$tmp/t8.zip" "$tmp/t2.zip" "$tmp/t1.zip" "$tmp/zip.zip"
  measure "$zippack" --threads 8 --level "$level" "$folder" "$tmp/t8.zip"
  t8=$(best "$t8" "$seconds"); m8=$(most "$m8" "$kib")
  measure env -C "$folder" zip -r -X -q -"$level" "$tmp/zip.zip" .
  tz=$(best "$tz" "$seconds"); mz=$(most "$mz" "$kib")
  measure taskset -c 0 "$zippack" --threads 1 --level "$level" "$folder" "$tmp/t1.zip"
  t1=$(best "$t1" "$seconds"); m1=$(most "$m1" "$kib")
  measure "$zippack" --threads 2 --level "$level" "$folder" "$tmp/t2.zip"
  t2=$(best "$t2" "$seconds"); m2=$(most "$m2" "$kib")
done
cmp -s "$tmp/t8.zip" "$tmp/t1.zip" && cmp -s "$tmp/t2.zip" "$tmp/t1.zip" && same=yes || same=NO
b8=$(stat -c %s "$tmp/t8.zip"); bz=$(stat -c %s "$tmp/zip.zip")
echo "zippack --threads 8: seconds=$t8 bytes=$b8 peak_kib=$m8"
echo "zippack --threads 2: seconds=$t2 peak_kib=$m2"
echo "zippack --threads 1 (taskset -c 0): seconds=$t1 peak_kib=$m1"
echo "zip -r -X -q -$level: seconds=$tz bytes=$bz peak_kib=$mz"
awk -v a="$t8" -v c="$t2" -v b="$t1" -v z="$tz" -v s="$b8" -v y="$bz" -v same="$same" 'BEGIN {
  printf "time_8_vs_zip=%.3f size_vs_zip=%.4f time_1_vs_zip=%.3f time_2_vs_zip=%.3f time_8_vs_1=%.3f identical_1_2_8=%s\n",
         a / z, s / y, b / z, c / z, a / b, same }'
unzip -tq "$tmp/t8.zip"
