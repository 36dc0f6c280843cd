#!/usr/bin/env bash
# A renamed copy of the program keeps to the files that the program and its libraries share:
# the settings in Stowlark.ini and the global log in Stowlark.glb, never files named after the
# copy. The settings ask for a global log, so a copy that read another file would keep none. A
# file that happens to be named after the copy is not the copy's: it stays as it was.
set -eu
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
mv "$dir/Stowlark" "$dir/backup-nightly"
printf 'one\n' > "$dir/src/a.txt"
write_config 0 6
printf 'notes\n' > "$dir/backup-nightly.LOG"
env -i HOME="$dir" PATH=/usr/bin:/bin timeout 60 "$dir/backup-nightly" -S nightly/docs \
    > "$dir/out" 2>&1 || fail "-S nightly/docs ended with $?: $(cat "$dir/out")"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no valid archive"
grep -qx 'Stowlark - 1.6' "$dir/Stowlark.glb" 2> /dev/null || fail "no global log: $(ls "$dir")"
grep -qx 'LastGroup=nightly' "$dir/Stowlark.ini" || fail "the selection was not kept in Stowlark.ini"
[ "$(cat "$dir/backup-nightly.LOG" 2> /dev/null)" = notes ] || fail "backup-nightly.LOG was changed"
if ls "$dir" | grep -v '^backup-nightly\.LOG$' | grep '^backup-nightly\.'; then
    fail "files named after the copy"
fi
echo "a renamed copy keeps to Stowlark.ini and Stowlark.glb"
