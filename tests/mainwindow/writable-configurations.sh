#!/usr/bin/env bash
# Unattended runs by an ordinary user write their keys into every configuration that user may
# write, whatever its folder or its group allows a replace to do: one of a group the user is
# not in, one in a group folder the user may not write, one with a second name (hard link),
# and one with CR LF line ends. Each keeps its owner, group, mode and names, the lines the
# run did not change keep their bytes, and the application INI file keeps its CR LF too.
set -u
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
# Only root can hand files to others and become nobody.
if [ "$(id -u)" != 0 ] || ! "${as_user[@]}" true 2> /dev/null; then
    echo "SKIPPED: needs root, which may become nobody"
    exit 77
fi
printf 'one\n' > "$dir/src/a.txt"

# write_cfg FILE NAME: a configuration asking for a first cycle, with LF line ends, that packs
# into a folder of its own.
write_cfg() {
    mkdir -p "$dir/archives/$2"
    cat > "$1" <<EOF
[Parameters]
App=Stowlark
Ver=1.6
ConfType=Config
Active=1
ArcName=$2.zip
TargetPath=$dir/archives/$2
Recurse=1
CycleArcCount=3
FirstCycle=1
Last=01.01.1980
LocalLog=0
; kept as it is
[IncludeFiles]
@incl@0=$dir/src/*
EOF
}
locked="$dir/Aliases/locked"
mkdir -p "$locked" "$dir/shared"
write_cfg "$group/other-group.cfg" other
write_cfg "$group/linked.cfg" linked
ln "$group/linked.cfg" "$dir/shared/linked.cfg"
write_cfg "$group/crlf.cfg" crlf
sed -i 's/$/\r/' "$group/crlf.cfg"
write_cfg "$locked/locked-folder.cfg" locked
printf '[Parameters]\r\nGlobalLog=1\r\n; the user keeps this file\r\n' > "$dir/Stowlark.ini"

chown -R nobody:nogroup "$dir"
chown nobody:root "$group/other-group.cfg"
chown root:root "$locked"
chmod 755 "$locked"
cp -p "$group/crlf.cfg" "$dir/crlf.before"
before() { stat -c '%U:%G %a %h' "$@"; }
other_before=$(before "$group/other-group.cfg")
locked_before=$(before "$locked/locked-folder.cfg")

for target in nightly locked; do
    status=0
    env -i HOME="$dir" PATH=/usr/bin:/bin "${as_user[@]}" timeout 120 "$dir/Stowlark" -S "$target" \
        2> "$dir/stderr" || status=$?
    [ "$status" = 0 ] || fail "-S $target ended with $status: $(cat "$dir/stderr")"
done

today=$(date +%d.%m.%Y)
for cfg in "$group/other-group.cfg" "$group/linked.cfg" "$dir/shared/linked.cfg" \
    "$group/crlf.cfg" "$locked/locked-folder.cfg"; do
    keys=$(grep -E '^(Last|FirstCycle)=' "$cfg" | tr -d '\r' | tr '\n' ' ')
    [ "$keys" = "FirstCycle=0 Last=$today " ] || fail "${cfg#"$dir"/} holds $keys"
done
[ "$(before "$group/other-group.cfg")" = "$other_before" ] ||
    fail "the configuration of another group became $(before "$group/other-group.cfg")"
[ "$(before "$locked/locked-folder.cfg")" = "$locked_before" ] ||
    fail "the configuration in the locked folder became $(before "$locked/locked-folder.cfg")"
[ "$(stat -c %h "$group/linked.cfg")" = 2 ] || fail "the linked configuration lost its second name"
[ "$(ls -A "$group" "$locked" | grep -c '\.tmp$')" = 0 ] || fail "a temporary file was left"

sed "s/^FirstCycle=1/FirstCycle=0/; s/^Last=01.01.1980/Last=$today/" "$dir/crlf.before" \
    > "$dir/crlf.expected"
# The run also gives the configuration its identity, on a line of its own with the file's CR LF.
grep -q $'^ConfigId=[0-9a-f]*\r$' "$group/crlf.cfg" || fail "the CR LF configuration got no CR LF identity"
grep -v '^ConfigId=' "$group/crlf.cfg" > "$dir/crlf.after"
cmp -s "$dir/crlf.expected" "$dir/crlf.after" ||
    fail "the CR LF configuration became: $(od -c "$group/crlf.cfg" | head -20)"
lf_only=$(grep -c $'[^\r]$\|^$' "$dir/Stowlark.ini")
[ "$lf_only" = 0 ] || fail "the application INI file has lines without CR LF: $(od -c "$dir/Stowlark.ini")"
grep -q '^; the user keeps this file' "$dir/Stowlark.ini" || fail "the application INI file lost a line"
for name in other linked crlf locked; do
    unzip -tq "$dir/archives/$name/$name.zip" > /dev/null || fail "$name.zip does not pass unzip -t"
done
echo "every configuration the user may write took the run's keys and stayed what it was"
