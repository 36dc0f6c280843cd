#!/usr/bin/env bash
# The editor library in a program folder of its own, as the program loads it: a host calls it
# to make a group and a configuration (marrowby_host), the files it wrote hold what a new
# configuration holds, and the program then runs that configuration unattended and makes its
# archive. Arguments: the host, Marrowby.so, Stowlark.
set -eu
host="$1" library="$2" program="$3"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$host" "$dir/marrowby_host"
cp "$library" "$dir/Marrowby.so"
cp "$program" "$dir/Stowlark"
fail() {
    echo "FAILED: $*"
    exit 1
}

QT_QPA_PLATFORM=offscreen timeout 120 "$dir/marrowby_host" || fail "the host's checks"

group="$dir/Aliases/nightly"
config="$group/docs.cfg"
[ -f "$config" ] || fail "no configuration $config"
cmp -s "$config" "$group/Inserted_0.cfg" || fail "the pasted configuration differs"
head -4 "$config" | tr '\n' ' ' | grep -qx '\[Parameters\] App=Stowlark Ver=1.6 ConfType=Config ' ||
    fail "the configuration starts with: $(head -4 "$config")"
grep -qx 'ArcName=DATA_BCK' "$config" || fail "no archive name"
grep -qx 'Last=01.01.1980' "$config" || fail "no last-run date"
grep -qx '@ncpr@8=\*.JPG' "$config" || fail "no list of masks left uncompressed"
grep -q '^Active=' "$config" && fail "a new configuration holds Active"
grep -q '^\[ConfiguratorWindow\]' "$dir/Stowlark.ini" || fail "no window positions kept"

# What the pages set in a desktop session: the folders the run reads and writes.
mkdir -p "$dir/src/sub" "$dir/archives"
printf 'one\n' > "$dir/src/a.txt"
printf 'two\n' > "$dir/src/sub/b.txt"
sed -i "s|^TargetPath=.*|TargetPath=$dir/archives|" "$config"
printf '[IncludeFiles]\n@incl@0=>%s/src/*\n' "$dir" >> "$config"

status=0
env -i HOME="$dir" PATH=/usr/bin:/bin timeout 60 "$dir/Stowlark" -S nightly/docs \
    > "$dir/out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "-S nightly/docs ended with $status: $(cat "$dir/out")"
archive="$dir/archives/DATA_BCK.zip"
[ -f "$archive" ] || fail "no archive: $(ls -R "$dir/archives")"
unzip -t "$archive" > /dev/null || fail "unzip -t"
python3 - "$archive" <<'PY' || fail "zipfile"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    names = sorted(n.rsplit("/", 1)[-1] for n in z.namelist())
    assert names == ["a.txt", "b.txt"], names
PY
grep -qx 'Last=[0-9][0-9]\.[0-9][0-9]\.[0-9][0-9][0-9][0-9]' "$config" || fail "no last-run date"
grep -qx 'Last=01.01.1980' "$config" && fail "the run wrote no last-run date"
echo "ok"
