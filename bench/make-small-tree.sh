#!/bin/sh
# Makes a reproducible tree of many small files: FOLDERS folders of FILES files each, every file
# a few lines of words of about 100 bytes (60 to 140), the same bytes and dates on every machine.
#   bench/make-small-tree.sh OUT [FOLDERS] [FILES]      # 300 folders of 100 files by default
set -e
[ -n "$1" ] || { echo "usage: $0 OUT [FOLDERS] [FILES]" >&2; exit 2; }
out=$1
folders=${2:-300}
files=${3:-100}
rm -rf "$out"; mkdir -p "$out"
# A generator of our own (Park-Miller), not awk's rand(): awks differ in theirs.
awk -v out="$out" -v folders="$folders" -v files="$files" 'BEGIN {
  split("backup archive folder file copy cycle run log entry level store deflate name date " \
        "size part disk group config stamp check value table index block piece thread", words, " ")
  nwords = 28
  seed = 20261215
  for (d = 0; d < folders; d++) {
    dir = sprintf("%s/d%03d", out, d)
    system("mkdir -p \"" dir "\"")
    for (f = 0; f < files; f++) {
      seed = (seed * 16807) % 2147483647
      want = 60 + seed % 81
      text = ""
      while (length(text) < want) {
        seed = (seed * 16807) % 2147483647
        text = text words[1 + seed % nwords]
        seed = (seed * 16807) % 2147483647
        text = text (seed % 7 == 0 ? "\n" : " ")
      }
      path = sprintf("%s/f%03d.txt", dir, f)
      printf "%s\n", text > path
      close(path)
    }
  }
}'
find "$out" -exec touch -h -d "2026-01-01 12:00:00" {} +
find "$out" -type f -printf "%s\n" | awk -v out="$out" '{ n++; s += $1 } END { print n " files, " s " bytes in " out }'
