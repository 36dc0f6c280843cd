#!/usr/bin/env bash
# A configuration whose description is megabytes long, run unattended (`Stowlark -S`,
# offscreen, as cron would) against the same configuration with a short one in a group of
# its own; both pack one small file. Usage: [ROUNDS=N] bench/long-comment.sh [MEGABYTES] [STOWLARK]   # 10, build/bin/Stowlark
# Each run is timed ROUNDS times (3 by default), the two taking turns, and the best counts.
# Prints: comment_bytes=B long_seconds=S short_seconds=S extra_seconds=S-S peak_kib=K
# where peak_kib is the long run's largest resident set. It then checks that the run log and
# the global log hold the whole description.
set -euo pipefail
megabytes=${1:-10}
stowlark=$(realpath "${2:-build/bin/Stowlark}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog/Aliases/bench" "$work/prog/Aliases/plain" "$work/archives" "$work/src"
cp "$stowlark" "$work/prog/Stowlark"
echo one > "$work/src/file.txt"
printf '[Parameters]\nGroupComment=bench\n' > "$work/prog/Aliases/bench/group.ini"
cp "$work/prog/Aliases/bench/group.ini" "$work/prog/Aliases/plain/group.ini"
bytes=$((megabytes * 1000000))
config() {
    printf '[Parameters]\nApp=Stowlark\nVer=1.6\nConfType=Config\nActive=1\nArcName=%s\n' "$1.zip"
    printf 'ConfigComment='
    if [ "$1" = long ]; then head -c "$bytes" /dev/zero | tr '\0' 'd'; else printf 'short'; fi
    printf '\nTargetPath=%s\nSavePathInfo=1\nRecurse=1\nArchiveMode=0\n' "$work/archives"
    printf 'CompressionLevel=6\nLocalLog=1\n[IncludeFiles]\n@incl@0=%s/*\n' "$work/src"
}
config long > "$work/prog/Aliases/bench/long.cfg"
# In a group of its own: listing a group reads each of its configurations.
config short > "$work/prog/Aliases/plain/short.cfg"
tmp=$work
. "$(dirname "$0")/measure.sh"
long='' short='' peak=''
# Each run starts afresh: no archives, no global log, and no configuration selected from the
# run before (the window would show the long one's description at start-up).
fresh() {
    rm -f "$work/archives"/* "$work/prog/Stowlark.glb"
    printf '[Parameters]\nGlobalLog=1\n' > "$work/prog/Stowlark.ini"
}
for _ in $(seq "${ROUNDS:-3}"); do
    fresh
    measure env -i HOME="$work" PATH=/usr/bin:/bin "$work/prog/Stowlark" -S bench/long
    long=$(best "$long" "$seconds")
    peak=$(most "$peak" "$kib")
    cp "$work/archives/long.log" "$work/long.log"
    cp "$work/prog/Stowlark.glb" "$work/long.glb"
    fresh
    measure env -i HOME="$work" PATH=/usr/bin:/bin "$work/prog/Stowlark" -S plain/short
    short=$(best "$short" "$seconds")
done
extra=$(awk -v a="$long" -v b="$short" 'BEGIN { printf "%.2f", a - b }')
echo "comment_bytes=$bytes long_seconds=$long short_seconds=$short extra_seconds=$extra peak_kib=$peak"
whole() {
    awk -v n="$bytes" 'length($0) > n { found = 1 } END { exit !found }' "$1" ||
        { echo "FAILED: $1 lacks the whole description"; exit 1; }
}
whole "$work/long.log"
whole "$work/long.glb"
