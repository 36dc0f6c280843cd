#!/usr/bin/env bash
# The program as cron starts it: no display, no Qt platform named, next to nothing in the
# environment. Unattended runs start on the offscreen platform, back up for real, answer the
# group's question by themselves and end by themselves.
set -eu
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/Stowlark"
group="$dir/Aliases/nightly"
mkdir -p "$group" "$dir/src/sub" "$dir/archives"
printf 'one\n' > "$dir/src/a.txt"
printf 'two\n' > "$dir/src/sub/b.txt"
cat > "$group/group.ini" <<EOF
[Parameters]
GroupComment=Nightly
QueryOnRun=1
EOF
cat > "$group/docs.cfg" <<EOF
[Parameters]
App=Stowlark
Ver=1.6
ConfType=Config
Active=1
ArcName=docs.zip
TargetPath=$dir/archives
SavePathInfo=1
Recurse=1
ArchiveMode=0
CompressionLevel=6
LocalLog=1
[IncludeFiles]
@incl@0=$dir/src/*
EOF
# Where a desktop start left the window and a floating toolbar: no unattended run moves them.
cat > "$dir/Stowlark.ini" <<EOF
[Parameters]
GlobalLog=1
[MainWindow]
NormPos=100,80,900,680
SplitCtrl.SplitterMain=250
[MainWindowToolbar1]
Rev=3
Visible=1
DockedTo=+
LastDock=Dock3
FloatLeft=1500
FloatTop=900
FloatRightX=1593
EOF
placement="$(grep -v '^Last\|^ButtonsState' "$dir/Stowlark.ini")"

run() { env -i HOME="$dir" PATH=/usr/bin:/bin timeout 60 "$dir/Stowlark" "$@"; }
run_on() { env -i HOME="$dir" PATH=/usr/bin:/bin DISPLAY="$1" timeout 60 "$dir/Stowlark" "${@:2}"; }
main_window() { sed -n '/^\[MainWindow\]$/,/^\[/p' "$dir/Stowlark.ini"; }
fail() { echo "FAILED: $*"; exit 1; }

run -S nosuch
main_window | grep -qx 'LastGroup=' || fail "-S nosuch selected a group"
[ ! -e "$dir/archives/docs.zip" ] || fail "-S nosuch ran something"

# A whole group: the question is answered Yes without a display, and says so.
run -S nightly 2> "$dir/stderr"
grep -q 'NO DISPLAY: "Execute configuration "DOCS.CFG"?" ANSWERED YES' "$dir/stderr" ||
    fail "the question was not answered by itself"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no valid archive from -S nightly"
grep -qx 'TOTAL IN ARCHIVE:   2 FILES' "$dir/archives/docs.log" || fail "no local log"
grep -qx 'Stowlark - 1.6' "$dir/Stowlark.glb" || fail "no global log"

# A display named but not there, as a crontab's DISPLAY=:0 while nobody is logged in: an
# unattended run runs all the same.
rm "$dir/archives/docs.zip"
run_on :7913 -S nightly 2> "$dir/stderr" || fail "-S with an unreachable display ended with $?"
grep -q 'NO DISPLAY: "Execute' "$dir/stderr" || fail "the question was not answered by itself"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no archive with an unreachable display"

# Error output read by a program that has ended: the run goes on regardless.
rm "$dir/archives/docs.zip"
{ status=0; run -S nightly 2>&1 || status=$?; echo "exit $status" > "$dir/status"; } | true
grep -qx 'exit 0' "$dir/status" || fail "a closed error output ended the run: $(cat "$dir/status")"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no archive when error output was closed"

# One configuration, started hidden: the previous archive becomes the .bak file.
run -B -S nightly/docs
[ -f "$dir/archives/docs.bak" ] || fail "-S nightly/docs made no new archive"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no valid archive from -S nightly/docs"
[ "$(grep -c '^CONFIGURATION:     nightly -> docs.cfg$' "$dir/Stowlark.glb")" = 4 ] ||
    fail "the global log lacks a run"
main_window | grep -qx 'LastGroup=nightly' || fail "the group was not selected"
[ "$(grep -v '^Last\|^ButtonsState' "$dir/Stowlark.ini")" = "$placement" ] ||
    fail "an unattended run stored a placement: $(cat "$dir/Stowlark.ini")"
ls "$dir/archives" | grep -q '^~' && fail "temporary files were left behind"
echo "ran and ended without a display"
