#!/usr/bin/env bash
# An unattended backup of a tree that holds what cannot be backed up: a file nobody may read, a
# folder nobody may list, a file whose reading fails part-way and a file larger than a ZIP
# archive holds. Everything else is in a valid archive, the run log names each item left out,
# and the run ends at the error level, which its caller sees as exit status 2.
set -u
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
src="$dir/src"
printf 'one\n' > "$src/a.txt"
mkdir -p "$src/sub" "$src/locked"
printf 'two\n' > "$src/sub/b.txt"
printf 'secret\n' > "$src/locked/c.txt"
printf 'private\n' > "$src/private.txt"
# Reading a process's own memory at offset 0 fails with an I/O error, as a bad sector does.
ln -s /proc/self/mem "$src/failing.bin"
truncate -s $((4 * 1024 * 1024 * 1024 + 1)) "$src/huge.img"
write_config 0 6
chmod 000 "$src/private.txt" "$src/locked"

# Permissions do not stop root: the run is made by an ordinary user then.
as_user=()
if [ "$(id -u)" = 0 ]; then
    chown -R nobody:nogroup "$dir"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
status=0
env -i HOME="$dir" PATH=/usr/bin:/bin "${as_user[@]}" timeout 120 "$dir/Stowlark" -S nightly/docs \
    2> "$dir/stderr" || status=$?
chmod 755 "$src/locked"
[ "$status" = 2 ] || fail "the run ended with $status: $(cat "$dir/stderr")"

archive="$dir/archives/docs.zip"
unzip -tq "$archive" > /dev/null || fail "the archive does not pass unzip -t"
7zz t "$archive" > /dev/null || fail "the archive does not pass 7zz t"
python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(z.testzip() is not None)' \
    "$archive" || fail "the archive does not pass zipfile"
names=$(unzip -Z1 "$archive" | sed 's|.*/src/||' | sort | tr '\n' ' ')
[ "$names" = "a.txt sub/b.txt " ] || fail "the archive holds: $names"

# The items left out are the run's problems, and its only ones, in the order the walk met them.
expected="NO ACCESS TO THE FOLDER <$src/locked/>: Permission denied
CAN'T READ THE FILE <$src/failing.bin>: Input/output error
FILE <$src/huge.img> IS TOO LARGE FOR A ZIP ARCHIVE - SKIPPED
NO ACCESS TO THE FILE <$src/private.txt>"
problems=$(sed -n '/^PROBLEMS:$/,$p' "$dir/archives/docs.log" | tail -n +2)
[ "$problems" = "$expected" ] || fail "the run log's problems are: $problems"
told=$(sed -n '/^Stowlark: CONFIGURATION: nightly -> docs.cfg$/,$p' "$dir/stderr" | tail -n +2)
[ "$told" = "$expected" ] || fail "standard error tells: $told"
echo "everything else was backed up, and each item left out was named"
