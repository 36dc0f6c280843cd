#!/usr/bin/env bash
# An unattended run of the whole program (window on the offscreen platform, every file shown
# in the log, status line, bars and panels) against the writer alone (zippack), on one corpus.
# Usage: [ROUNDS=N] bench/window-run.sh CORPUS_FOLDER [STOWLARK] [ZIPPACK]
# Each of the three is timed ROUNDS times (3 by default), the three taking turns, and the best
# of each counts. Prints: files=N stowlark_seconds=S one_file_seconds=F display_seconds=S-F zippack_seconds=Z
#         own_us_per_file=(S-F-Z)/N
# where one_file_seconds is a run of a single file: the run's fixed pauses (start-up timer,
# notices, the wait before an unattended run closes), which do not grow with the corpus, and
# own_us_per_file is what the run adds to the writer's time for each file.
set -euo pipefail
corpus=$(cd "$1" && pwd)
stowlark=$(realpath "${2:-build/bin/Stowlark}")
zippack=$(realpath "${3:-build/bin/zippack}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog/Aliases/bench" "$work/archives" "$work/one"
cp "$stowlark" "$work/prog/Stowlark"
echo one > "$work/one/file.txt"
printf '[Parameters]\nGroupComment=bench\n' > "$work/prog/Aliases/bench/group.ini"
config() {
    printf '[Parameters]\nApp=Stowlark\nVer=1.6\nConfType=Config\nActive=1\nArcName=%s\n' "$1"
    printf 'TargetPath=%s\nSavePathInfo=1\nRecurse=1\nArchiveMode=0\nCompressionLevel=6\n' "$work/archives"
    printf 'LocalLog=1\n[IncludeFiles]\n@incl@0=%s/*\n' "$2"
}
config corpus.zip "$corpus" > "$work/prog/Aliases/bench/corpus.cfg"
config one.zip "$work/one" > "$work/prog/Aliases/bench/one.cfg"
printf '[Parameters]\nGlobalLog=0\n' > "$work/prog/Stowlark.ini"
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }' 
}
run() { env -i HOME="$work" PATH=/usr/bin:/bin "$work/prog/Stowlark" -S "$1"; }
tmp=$work
. "$(dirname "$0")/measure.sh"
full='' one='' packed=''
# Each run writes a new archive into an empty folder.
for _ in $(seq "${ROUNDS:-3}"); do
    rm -rf "$work/archives"/* "$work/zippack.zip"
    full=$(best "$full" "$(seconds run bench/corpus)")
    one=$(best "$one" "$(seconds run bench/one)")
    packed=$(best "$packed" "$(seconds "$zippack" "$corpus" "$work/zippack.zip")")
done
files=$(find "$corpus" -type f | wc -l)
display=$(awk -v a="$one" -v b="$full" 'BEGIN { printf "%.2f", b - a }')
own=$(awk -v d="$display" -v z="$packed" -v n="$files" 'BEGIN { printf "%.1f", (d - z) * 1e6 / n }')
echo "files=$files stowlark_seconds=$full one_file_seconds=$one display_seconds=$display zippack_seconds=$packed own_us_per_file=$own"
