#!/usr/bin/env bash
# Plug-ins that cannot be loaded, in an unattended run: each is named on the error output with
# the reason the window's log gives, and the backup runs all the same.
# Usage: unloadable-plugins.sh STOWLARK TEST_PLUGIN FOREIGN_LIBRARY
set -eu
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
printf 'one\n' > "$dir/src/a.txt"
write_config 0 6
plugins="$(realpath "$dir")/Plugins"
mkdir -p "$plugins"
printf 'not a library' > "$plugins/text.so"
cp "$2" "$plugins/cut.so"
truncate -s 20000 "$plugins/cut.so"
cp "$3" "$plugins/foreign.so"
cp "$2" "$plugins/throws.so"
printf 'throw 0\n' > "$plugins/throws.ctl"
# One that loads: it is not named.
cp "$2" "$plugins/good.so"

status=0
env -i HOME="$dir" PATH=/usr/bin:/bin timeout 60 "$dir/Stowlark" -S nightly/docs \
    2> "$dir/stderr" || status=$?
[ "$status" = 0 ] || fail "the run ended with $status: $(cat "$dir/stderr")"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no valid archive"
said() { grep -c "^Stowlark: Plug-in \"$plugins/$1\" $2" "$dir/stderr" || true; }
for expected in "text.so|cannot be loaded: .*$plugins/text.so: ." \
    "cut.so|cannot be loaded: .*$plugins/cut.so: ." \
    "foreign.so|has no entry point SLW_PLUGIN_MAIN_FUNC$" \
    "throws.so|failed when it was started: told to fail$"; do
    [ "$(said "${expected%%|*}" "${expected#*|}")" = 1 ] ||
        fail "${expected%%|*} was not named once: $(cat "$dir/stderr")"
done
[ "$(wc -l < "$dir/stderr")" = 4 ] || fail "more was said: $(cat "$dir/stderr")"
echo "each plug-in that cannot be loaded is named, and the run goes on"
