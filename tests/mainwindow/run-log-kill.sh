#!/usr/bin/env bash
# An unattended run killed with SIGKILL while it packs (the machine's power, the OOM killer):
# its run log holds every line the run wrote before, up to the line of the last file it
# began. A plug-in that stands still at the end of the 40th file marks the moment.
set -u
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
mkdir -p "$dir/Plugins"
cp "$2" "$dir/Plugins/still.so"
printf 'flags AfterFileAdd\nhang 9 40\n' > "$dir/Plugins/still.ctl"
for i in $(seq -w 1 100); do printf 'file %s\n' "$i" > "$dir/src/f$i.txt"; done
write_config 0 6

env -i HOME="$dir" PATH=/usr/bin:/bin "$dir/Stowlark" -S nightly/docs &
pid=$!
for _ in $(seq 6000); do
    [ -f "$dir/Plugins/still.hung" ] && break
    kill -0 "$pid" 2> /dev/null || fail "the run ended before the plug-in stopped it"
    sleep 0.01
done
[ -f "$dir/Plugins/still.hung" ] || { kill -KILL "$pid"; fail "the plug-in was never called"; }
kill -KILL "$pid"
wait "$pid" 2> /dev/null

logs=("$dir"/archives/~LOG*.TMP)
[ "${#logs[@]}" = 1 ] && [ -f "${logs[0]}" ] || fail "no single run log: ${logs[*]}"
log=${logs[0]}
head -n 1 "$log" | grep -q '^COMPUTER: ' || fail "the header is missing: $(head -n 3 "$log")"
grep -qx "TEMPORARY ARCHIVE: <$dir/archives/~ARC0.TMP>" "$log" ||
    fail "the temporary archive's line is missing"
files=$(grep -c '^PROCESSING: <' "$log")
[ "$files" = 40 ] || fail "$files file lines, not 40"
last=$(tail -n 1 "$log")
[ "$last" = "PROCESSING: <$dir/src/f040.txt>" ] || fail "the last line is \"$last\""
echo "the killed run's log holds all of its 40 file lines"
