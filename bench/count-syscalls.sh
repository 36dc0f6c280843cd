#!/bin/sh
# Counts the system calls of packing a folder with zippack (strace -f -c), per file packed.
#   bench/count-syscalls.sh FOLDER [ZIPPACK] [THREADS] [LEVEL]   # build-rel/bin/zippack, 1, 6
# Prints one line per call made at least once per ten files, `name=calls_per_file`, then the
# number of files; strace's own table goes to standard error.
set -e
[ -d "$1" ] || { echo "usage: $0 FOLDER [ZIPPACK] [THREADS] [LEVEL]" >&2; exit 2; }
folder=$(cd "$1" && pwd)
zippack=$(realpath "${2:-build-rel/bin/zippack}")
threads=${3:-1}
level=${4:-6}
command -v strace > /dev/null || { echo "strace is not installed" >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
strace -f -c -o "$tmp/table" "$zippack" --threads "$threads" --level "$level" "$folder" \
  "$tmp/out.zip" > "$tmp/out"
cat "$tmp/table" >&2
files=$(sed -n 's/^entries=\([0-9]*\) .*/\1/p' "$tmp/out")
# strace's table: % time, seconds, usecs/call, calls, [errors,] name.
awk -v files="$files" '$1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
  if ($4 >= files / 10) printf "%s=%.2f\n", $NF, $4 / files
} END { print "files=" files }' "$tmp/table"
