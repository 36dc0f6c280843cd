#!/usr/bin/env bash
# The editor library in a program folder of its own, as the program loads it: a host calls it
# to make a group and a configuration (marrowby_host), the files it wrote hold what a new
# configuration holds with what was set on its pages, and the program then runs that
# configuration unattended and makes its archive. Arguments: the host, Marrowby.so, Stowlark.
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

mkdir -p "$dir/src/sub"
printf 'one\n' > "$dir/src/a.txt"
printf 'two\n' > "$dir/src/sub/b.txt"

# This installation's own cipher constants: the editor, in a host of another name, enciphers
# the password with them, and the program deciphers it with them.
printf '[Cipher]\nStartKey=4660\nMultiplier=3\nAddend=999\n' > "$dir/Stowlark.ini"

QT_QPA_PLATFORM=offscreen timeout 120 "$dir/marrowby_host" \
    --gtest_filter=LibraryHost.MakesAGroupAndAConfigurationAndLeavesNoWindow ||
    fail "the host's checks"

group="$dir/Aliases/nightly"
config="$group/docs.cfg"
[ -f "$config" ] || fail "no configuration $config"
[ -f "$group/Inserted_0.cfg" ] || fail "no pasted configuration"
head -4 "$config" | tr '\n' ' ' | grep -qx '\[Parameters\] App=Stowlark Ver=1.6 ConfType=Config ' ||
    fail "the configuration starts with: $(head -4 "$config")"
for line in ArcNameAsDate=0 ArcName=docs "TargetPath=$dir/archives" ArchiveMode=0 \
    CompressionLevel=9 CycleArchive=0 CycleArcCount=3 Last=01.01.1980 \
    Command1=/usr/bin/touch "Param1=$dir/before.txt" Wait1=1 "ConfigComment=Nightly documents" \
    "@incl@0=>$dir/src/*" '@ncpr@8=*.JPG'; do
    grep -qxF "$line" "$config" || fail "no line $line in: $(cat "$config")"
done
grep -q 'secret' "$config" && fail "the password is stored in clear"
grep -q '^Password' "$config" || fail "no password"
grep -q '^Active=' "$config" && fail "a saved configuration holds Active"
# Nobody placed the windows of a host on the offscreen platform: none of their places is kept.
if grep -E '^\[(ConfiguratorWindow|FDialogWindow)' "$dir/Stowlark.ini"; then
    fail "window positions kept offscreen"
fi

mkdir -p "$dir/archives"
status=0
env -i HOME="$dir" PATH=/usr/bin:/bin timeout 60 "$dir/Stowlark" -S nightly/docs \
    > "$dir/out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "-S nightly/docs ended with $status: $(cat "$dir/out")"
[ -f "$dir/before.txt" ] || fail "the command before did not run"
archive="$dir/archives/docs.zip"
[ -f "$archive" ] || fail "no archive: $(ls -R "$dir/archives")"
unzip -P secret -t "$archive" > /dev/null || fail "unzip -t"
python3 - "$archive" <<'PY' || fail "zipfile"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    z.setpassword(b"secret")
    assert z.testzip() is None
    names = sorted(n.rsplit("/", 1)[-1] for n in z.namelist())
    assert names == ["a.txt", "b.txt"], names
    assert all(i.flag_bits & 1 for i in z.infolist()), "not encrypted"
PY
grep -qx 'Last=01.01.1980' "$config" && fail "the run wrote no last-run date"
echo "ok"
